#include "platform/linux/sysfs_device_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/linux/sysfs_device_sets.h"
#include "platform/linux/sysfs_directory.h"
#include "platform/linux/sysfs_names.h"
#include "ports/device_text.h"
#include "ports/hex_number.h"

namespace kq {

namespace fs = std::filesystem;
using sysfs::DeviceSetElement;

namespace {

// Far longer than any sysfs device path; a longer ID names no node.
constexpr std::size_t kMaxInstanceIdLength = 4096;

// The set the device installer would hand out: a snapshot, read by index.
class SnapshotSet final : public DeviceInfoSet {
 public:
  explicit SnapshotSet(std::vector<DeviceSetElement> elements) : elements_(std::move(elements)) {}

  bool HasInterface(uint32_t index) const override { return index < elements_.size(); }
  std::optional<std::u16string> InstanceId(uint32_t index) const override {
    if (!HasInterface(index))
      return std::nullopt;
    return elements_[index].instanceId;
  }
  std::optional<std::u16string> InterfacePath(uint32_t index) const override {
    if (!HasInterface(index))
      return std::nullopt;
    return elements_[index].interfacePath;
  }

 private:
  std::vector<DeviceSetElement> elements_;
};

using IdParts = std::vector<std::string>;

// The path components of an instance ID; nothing for an ID that no node of this tree has
// (non-ASCII, absolute, empty components, "." or "..").
std::optional<IdParts> SplitInstanceId(std::u16string_view instanceId) {
  if (instanceId.empty() || instanceId.size() > kMaxInstanceIdLength)
    return std::nullopt;
  IdParts parts(1);
  for (const char16_t c : instanceId) {
    if (c == u'/') {
      parts.emplace_back();
    } else if (c >= 0x20 && c <= 0x7E) {
      parts.back().push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  if (!std::all_of(parts.begin(), parts.end(), sysfs::IsPlainName))
    return std::nullopt;
  return parts;
}

std::u16string JoinInstanceId(const IdParts& parts, std::string_view last) {
  std::u16string id;
  for (const std::string& part : parts) {
    id.append(part.begin(), part.end());
    id.push_back(u'/');
  }
  id.append(last.begin(), last.end());
  return id;
}

// The directory of the node an ID names, entered through real directories only. A SCSI device
// in the ID gets its host and target levels back.
std::optional<fs::path> LocateNode(const sysfs::ConfinedRoot& root, const IdParts& parts) {
  fs::path current = root.DevicesDirectory();
  if (!sysfs::IsRealDirectory(current))
    return std::nullopt;
  for (const std::string& part : parts) {
    if (sysfs::IsRealDirectory(current / part)) {
      current /= part;
      continue;
    }
    const auto address = sysfs::ParseScsiAddress(part);
    if (!address)
      return std::nullopt;
    for (const std::string& level :
         {sysfs::ScsiHostDirectoryName(*address), sysfs::ScsiTargetDirectoryName(*address), part}) {
      current /= level;
      if (!sysfs::IsRealDirectory(current))
        return std::nullopt;
    }
  }
  return current;
}

std::vector<std::string> UsbInterfacesOf(const fs::path& device) {
  std::vector<std::pair<sysfs::UsbInterfaceName, std::string>> interfaces;
  for (std::string& name : sysfs::SubdirectoryNames(device)) {
    if (const auto parsed = sysfs::ParseUsbInterfaceName(name)) {
      interfaces.emplace_back(*parsed, std::move(name));
    }
  }
  std::sort(interfaces.begin(), interfaces.end());
  std::vector<std::string> names;
  for (auto& entry : interfaces)
    names.push_back(std::move(entry.second));
  return names;
}

// The SCSI devices in "hostH/targetH:C:T/H:C:T:L" below a USB interface.
std::vector<std::string> ScsiDevicesBelow(const fs::path& usbInterface) {
  std::vector<std::pair<sysfs::ScsiAddress, std::string>> devices;
  for (const std::string& host : sysfs::SubdirectoryNames(usbInterface)) {
    if (!host.starts_with("host"))
      continue;
    for (const std::string& target : sysfs::SubdirectoryNames(usbInterface / host)) {
      for (std::string& name : sysfs::SubdirectoryNames(usbInterface / host / target)) {
        const auto address = sysfs::ParseScsiAddress(name);
        if (address && host == sysfs::ScsiHostDirectoryName(*address) &&
            target == sysfs::ScsiTargetDirectoryName(*address)) {
          devices.emplace_back(*address, std::move(name));
        }
      }
    }
  }
  std::sort(devices.begin(), devices.end());
  std::vector<std::string> names;
  for (auto& device : devices)
    names.push_back(std::move(device.second));
  return names;
}

// The names of a node's children, in order; the node's kind follows from its name.
std::vector<std::string> ChildNames(const fs::path& node, std::string_view name) {
  if (sysfs::ParseUsbDeviceName(name) || sysfs::IsUsbRootHubName(name)) {
    return UsbInterfacesOf(node);
  }
  if (sysfs::ParseUsbInterfaceName(name))
    return ScsiDevicesBelow(node);
  return {};
}

std::vector<std::string> ChildNamesOf(const sysfs::ConfinedRoot& root, const IdParts& parts) {
  const auto node = LocateNode(root, parts);
  if (!node)
    return {};
  return ChildNames(*node, parts.back());
}

std::optional<uint16_t> HexAttribute(const fs::path& path) {
  const auto text = sysfs::ReadAttribute(path);
  return text ? ParseHex16(std::string_view(*text)) : std::nullopt;
}

}  // namespace

SysfsDeviceTree::SysfsDeviceTree(const fs::path& sysfsRoot, fs::path deviceDirectory)
    : root_(sysfsRoot), deviceDirectory_(std::move(deviceDirectory)) {}

std::unique_ptr<DeviceInfoSet> SysfsDeviceTree::OpenSet(InterfaceClass interfaceClass,
                                                        bool /*currentProfileOnly*/) {
  if (!root_.Usable())
    return nullptr;
  return std::make_unique<SnapshotSet>(interfaceClass == InterfaceClass::kUsbDevice
                                           ? sysfs::PresentUsbDevices(root_, deviceDirectory_)
                                           : sysfs::PresentDisks(root_, deviceDirectory_));
}

std::optional<std::u16string> SysfsDeviceTree::FirstChild(std::u16string_view instanceId) {
  const auto parts = SplitInstanceId(instanceId);
  if (!parts || !root_.Usable())
    return std::nullopt;
  const std::vector<std::string> children = ChildNamesOf(root_, *parts);
  if (children.empty())
    return std::nullopt;
  return JoinInstanceId(*parts, children.front());
}

std::optional<UsbDeviceIdentity> SysfsDeviceTree::UsbIdentity(std::u16string_view usbInstanceId) {
  const auto parts = SplitInstanceId(usbInstanceId);
  if (!parts || !root_.Usable() || !sysfs::ParseUsbDeviceName(parts->back()))
    return std::nullopt;
  const auto node = LocateNode(root_, *parts);
  if (!node)
    return std::nullopt;
  UsbDeviceIdentity identity;
  identity.location = Utf8ToUtf16(parts->back());
  identity.vendorId = HexAttribute(*node / "idVendor").value_or(0);
  identity.productId = HexAttribute(*node / "idProduct").value_or(0);
  identity.serial = Utf8ToUtf16(sysfs::ReadAttribute(*node / "serial").value_or(""));
  return identity;
}

std::optional<std::u16string> SysfsDeviceTree::BlockDevice(std::u16string_view diskPath) {
  const std::string path = Utf16ToUtf8(diskPath);
  const std::string prefix = (deviceDirectory_ / "sg").string();
  if (!root_.Usable() || !path.starts_with(prefix) ||
      path.find('/', prefix.size()) != std::string::npos)
    return std::nullopt;
  const std::string name = path.substr(deviceDirectory_.string().size() + 1);
  if (!sysfs::IsPlainName(name))
    return std::nullopt;
  // <root>/class/scsi_generic/sgN leads to "<SCSI device>/scsi_generic/sgN".
  const auto classDevice = root_.Resolve(fs::path("class/scsi_generic") / name);
  if (!classDevice || classDevice->filename() != name)
    return std::nullopt;
  const fs::path scsiDevice = classDevice->parent_path().parent_path();
  const std::vector<std::string> blocks = sysfs::SubdirectoryNames(scsiDevice / "block");
  if (blocks.empty())
    return std::nullopt;
  return Utf8ToUtf16((deviceDirectory_ / blocks.front()).string());
}

std::optional<std::u16string> SysfsDeviceTree::NextSibling(std::u16string_view instanceId) {
  auto parts = SplitInstanceId(instanceId);
  if (!parts || parts->size() < 2 || !root_.Usable())
    return std::nullopt;
  const std::string name = std::move(parts->back());
  parts->pop_back();
  const std::vector<std::string> siblings = ChildNamesOf(root_, *parts);
  const auto self = std::find(siblings.begin(), siblings.end(), name);
  if (self == siblings.end() || std::next(self) == siblings.end())
    return std::nullopt;
  return JoinInstanceId(*parts, *std::next(self));
}

}  // namespace kq
