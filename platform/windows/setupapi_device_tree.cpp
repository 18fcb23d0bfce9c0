#include "platform/windows/setupapi_device_tree.h"

#include "platform/windows/win32_api.h"

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdint>
#include <vector>

#include "platform/windows/interface_class_guids.h"
#include "platform/windows/usb_instance_id.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

// The configuration manager hands out instance IDs in buffers of this many characters.
constexpr ULONG kInstanceIdChars = 200;

class SetupApiDeviceInfoSet final : public DeviceInfoSet {
 public:
  SetupApiDeviceInfoSet(HDEVINFO set, const GUID& interfaceClass)
      : set_(set), interfaceClass_(interfaceClass) {}
  ~SetupApiDeviceInfoSet() override { SetupDiDestroyDeviceInfoList(set_); }
  SetupApiDeviceInfoSet(const SetupApiDeviceInfoSet&) = delete;
  SetupApiDeviceInfoSet& operator=(const SetupApiDeviceInfoSet&) = delete;

  bool HasInterface(uint32_t index) const override {
    SP_DEVICE_INTERFACE_DATA entry{};
    return EnumInterface(index, entry);
  }

  std::optional<std::u16string> InstanceId(uint32_t index) const override {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(set_, index, &device))
      return std::nullopt;
    DWORD required = 0;
    SetupDiGetDeviceInstanceIdW(set_, &device, nullptr, 0, &required);
    if (required == 0)
      return std::nullopt;
    std::vector<wchar_t> id(required);
    if (!SetupDiGetDeviceInstanceIdW(set_, &device, id.data(), required, nullptr))
      return std::nullopt;
    return Utf16FromWide(id.data());
  }

  std::optional<std::u16string> InterfacePath(uint32_t index) const override {
    SP_DEVICE_INTERFACE_DATA entry{};
    if (!EnumInterface(index, entry))
      return std::nullopt;
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(set_, &entry, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
      return std::nullopt;
    // Whole structures, so that the detail block is aligned as the structure needs.
    const std::size_t blocks = (required + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) - 1) /
                               sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    std::vector<SP_DEVICE_INTERFACE_DETAIL_DATA_W> buffer(blocks);
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = buffer.data();
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set_, &entry, detail, required, nullptr, nullptr))
      return std::nullopt;
    return Utf16FromWide(detail->DevicePath);
  }

 private:
  bool EnumInterface(uint32_t index, SP_DEVICE_INTERFACE_DATA& entry) const {
    entry.cbSize = sizeof entry;
    return SetupDiEnumDeviceInterfaces(set_, nullptr, &interfaceClass_, index, &entry) != FALSE;
  }

  HDEVINFO set_;
  GUID interfaceClass_;
};

// The configuration manager's tree exists on the Windows NT family only.
bool IsNtPlatform() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

using RelativeStep = CONFIGRET(WINAPI*)(PDEVINST, DEVINST, ULONG);

// The node next to instanceId in the direction of step, as an instance ID.
std::optional<std::u16string> RelatedNode(std::u16string_view instanceId, RelativeStep step) {
  if (!IsNtPlatform())
    return std::nullopt;
  std::wstring id = WideFromUtf16(instanceId);
  DEVINST node = 0;
  if (CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS)
    return std::nullopt;
  DEVINST related = 0;
  if (step(&related, node, 0) != CR_SUCCESS)
    return std::nullopt;
  wchar_t relatedId[kInstanceIdChars] = {};
  if (CM_Get_Device_IDW(related, relatedId, kInstanceIdChars, 0) != CR_SUCCESS)
    return std::nullopt;
  relatedId[kInstanceIdChars - 1] = L'\0';
  return Utf16FromWide(relatedId);
}

}  // namespace

std::unique_ptr<DeviceInfoSet> SetupApiDeviceTree::OpenSet(InterfaceClass interfaceClass,
                                                           bool currentProfileOnly) {
  const GUID& guid = InterfaceClassGuid(interfaceClass);
  DWORD flags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
  if (currentProfileOnly)
    flags |= DIGCF_PROFILE;
  HDEVINFO set = SetupDiGetClassDevsExW(&guid, nullptr, nullptr, flags, nullptr, nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE)
    return nullptr;
  return std::make_unique<SetupApiDeviceInfoSet>(set, guid);
}

std::optional<std::u16string> SetupApiDeviceTree::FirstChild(std::u16string_view instanceId) {
  return RelatedNode(instanceId, &CM_Get_Child);
}

std::optional<std::u16string> SetupApiDeviceTree::NextSibling(std::u16string_view instanceId) {
  return RelatedNode(instanceId, &CM_Get_Sibling);
}

std::optional<UsbDeviceIdentity> SetupApiDeviceTree::UsbIdentity(
    std::u16string_view usbInstanceId) {
  const auto parts = ParseUsbInstanceId(usbInstanceId);
  if (!parts)
    return std::nullopt;
  UsbDeviceIdentity identity{std::u16string(usbInstanceId), parts->vendorId, parts->productId,
                             parts->serial};
  std::wstring id = WideFromUtf16(usbInstanceId);
  DEVINST node = 0;
  wchar_t location[kInstanceIdChars] = {};
  ULONG size = sizeof location;
  if (CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS &&
      CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_INFORMATION, nullptr, location, &size,
                                        0) == CR_SUCCESS) {
    location[kInstanceIdChars - 1] = L'\0';
    if (location[0] != L'\0')
      identity.location = Utf16FromWide(location);
  }
  return identity;
}

}  // namespace kq
