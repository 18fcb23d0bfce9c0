#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/device_tree.h"

namespace kq::test {

// One interface of a device set as the device installer would report it, with switches for the
// ways reading it can fail.
struct ScriptedInterface {
  std::u16string instanceId;  // the device node the interface belongs to
  std::u16string path;        // device-interface path (disks only)
  bool instanceIdReadable = true;
  bool pathReadable = true;
};

// A device-node tree and the present USB-device and disk interfaces, set up by a test.
class ScriptedDeviceTree final : public DeviceTree {
 public:
  // Adds a device node; an empty parent makes it a root node.
  void AddNode(std::u16string_view instanceId, std::u16string_view parent = {});
  // Interfaces are numbered in the order they are added. The reference stays valid.
  ScriptedInterface& AddUsbInterface(std::u16string_view instanceId);
  ScriptedInterface& AddDiskInterface(std::u16string_view ownerInstanceId,
                                      std::u16string_view path);
  // Sets of this kind cannot be opened from now on.
  void RefuseSet(InterfaceClass interfaceClass, bool currentProfileOnly);

  int openSets() const { return *openSets_; }
  // Every FirstChild and NextSibling query, in order.
  const std::vector<std::u16string>& queries() const { return queries_; }

  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                         bool currentProfileOnly) override;
  std::optional<std::u16string> FirstChild(std::u16string_view instanceId) override;
  std::optional<std::u16string> NextSibling(std::u16string_view instanceId) override;

 private:
  std::map<std::u16string, std::vector<std::u16string>, std::less<>> children_;
  std::map<std::u16string, std::u16string, std::less<>> parents_;
  std::deque<ScriptedInterface> usbInterfaces_;
  std::deque<ScriptedInterface> diskInterfaces_;
  std::set<std::pair<InterfaceClass, bool>> refusedSets_;
  std::shared_ptr<int> openSets_ = std::make_shared<int>(0);
  std::vector<std::u16string> queries_;
};

}  // namespace kq::test
