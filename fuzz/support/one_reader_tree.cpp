#include "fuzz/support/one_reader_tree.h"

namespace kq::fuzz {
namespace {

constexpr std::u16string_view kUsbNode = u"USB\\VID_E61D&PID_4806\\FUZZ0001";
constexpr std::u16string_view kDiskNode = u"USBSTOR\\DISK&VEN_FUZZ\\FUZZ0001&0";

// A set with exactly one element.
class SingleElementSet final : public DeviceInfoSet {
 public:
  SingleElementSet(std::u16string_view instanceId, std::optional<std::u16string_view> path)
      : instanceId_(instanceId), path_(path) {}

  bool HasInterface(uint32_t index) const override { return index == 0; }
  std::optional<std::u16string> InstanceId(uint32_t index) const override {
    if (index != 0)
      return std::nullopt;
    return std::u16string(instanceId_);
  }
  std::optional<std::u16string> InterfacePath(uint32_t index) const override {
    if (index != 0 || !path_)
      return std::nullopt;
    return std::u16string(*path_);
  }

 private:
  std::u16string_view instanceId_;
  std::optional<std::u16string_view> path_;
};

}  // namespace

std::unique_ptr<DeviceInfoSet> OneReaderTree::OpenSet(InterfaceClass interfaceClass, bool) {
  if (interfaceClass == InterfaceClass::kUsbDevice)
    return std::make_unique<SingleElementSet>(kUsbNode, std::nullopt);
  return std::make_unique<SingleElementSet>(kDiskNode, kReaderDiskPath);
}

std::optional<std::u16string> OneReaderTree::FirstChild(std::u16string_view instanceId) {
  if (instanceId == kUsbNode)
    return std::u16string(kDiskNode);
  return std::nullopt;
}

std::optional<std::u16string> OneReaderTree::NextSibling(std::u16string_view) {
  return std::nullopt;
}

}  // namespace kq::fuzz
