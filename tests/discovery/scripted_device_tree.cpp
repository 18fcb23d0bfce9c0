#include "scripted_device_tree.h"

#include <algorithm>

namespace kq::test {

namespace {

// A snapshot of the interfaces present when the set was opened.
class ScriptedSet final : public DeviceInfoSet {
 public:
  ScriptedSet(std::vector<ScriptedInterface> interfaces, std::shared_ptr<int> openSets)
      : interfaces_(std::move(interfaces)), openSets_(std::move(openSets)) {
    ++*openSets_;
  }
  ~ScriptedSet() override { --*openSets_; }

  bool HasInterface(uint32_t index) const override { return index < interfaces_.size(); }

  std::optional<std::u16string> InstanceId(uint32_t index) const override {
    if (index >= interfaces_.size() || !interfaces_[index].instanceIdReadable)
      return std::nullopt;
    return interfaces_[index].instanceId;
  }

  std::optional<std::u16string> InterfacePath(uint32_t index) const override {
    if (index >= interfaces_.size() || !interfaces_[index].pathReadable)
      return std::nullopt;
    return interfaces_[index].path;
  }

 private:
  std::vector<ScriptedInterface> interfaces_;
  std::shared_ptr<int> openSets_;
};

}  // namespace

void ScriptedDeviceTree::AddNode(std::u16string_view instanceId, std::u16string_view parent) {
  children_[std::u16string(instanceId)];
  if (parent.empty())
    return;
  children_[std::u16string(parent)].emplace_back(instanceId);
  parents_[std::u16string(instanceId)] = std::u16string(parent);
}

ScriptedInterface& ScriptedDeviceTree::AddUsbInterface(std::u16string_view instanceId) {
  return usbInterfaces_.emplace_back(ScriptedInterface{std::u16string(instanceId), {}});
}

ScriptedInterface& ScriptedDeviceTree::AddDiskInterface(std::u16string_view ownerInstanceId,
                                                        std::u16string_view path) {
  return diskInterfaces_.emplace_back(
      ScriptedInterface{std::u16string(ownerInstanceId), std::u16string(path)});
}

void ScriptedDeviceTree::RefuseSet(InterfaceClass interfaceClass, bool currentProfileOnly) {
  refusedSets_.emplace(interfaceClass, currentProfileOnly);
}

std::unique_ptr<DeviceInfoSet> ScriptedDeviceTree::OpenSet(InterfaceClass interfaceClass,
                                                           bool currentProfileOnly) {
  if (refusedSets_.contains({interfaceClass, currentProfileOnly}))
    return nullptr;
  const auto& present =
      interfaceClass == InterfaceClass::kUsbDevice ? usbInterfaces_ : diskInterfaces_;
  return std::make_unique<ScriptedSet>(std::vector(present.begin(), present.end()), openSets_);
}

std::optional<std::u16string> ScriptedDeviceTree::FirstChild(std::u16string_view instanceId) {
  queries_.emplace_back(instanceId);
  const auto node = children_.find(instanceId);
  if (node == children_.end() || node->second.empty())
    return std::nullopt;
  return node->second.front();
}

std::optional<std::u16string> ScriptedDeviceTree::NextSibling(std::u16string_view instanceId) {
  queries_.emplace_back(instanceId);
  const auto parent = parents_.find(instanceId);
  if (parent == parents_.end())
    return std::nullopt;
  const auto& siblings = children_.find(parent->second)->second;
  auto self = std::find(siblings.begin(), siblings.end(), instanceId);
  if (self == siblings.end() || ++self == siblings.end())
    return std::nullopt;
  return *self;
}

}  // namespace kq::test
