#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kq {

// The two device-interface classes that discovery walks.
enum class InterfaceClass { kUsbDevice, kDisk };

// A set of the present devices of one interface class, as the device installer hands it out.
// Device-information element i and interface i are taken to be the same device.
class DeviceInfoSet {
 public:
  virtual ~DeviceInfoSet() = default;
  // Whether interface i of the set exists; callers count from 0 until the first false.
  virtual bool HasInterface(uint32_t index) const = 0;
  // Instance ID of device-information element i; nothing when it cannot be read.
  virtual std::optional<std::u16string> InstanceId(uint32_t index) const = 0;
  // Device-interface path of interface i; nothing when it cannot be read.
  virtual std::optional<std::u16string> InterfacePath(uint32_t index) const = 0;
};

// The device installer and the configuration manager: sets of present interfaces, and the
// device-node tree addressed by instance IDs.
class DeviceTree {
 public:
  virtual ~DeviceTree() = default;
  // Null when the set cannot be opened. currentProfileOnly restricts the set to the current
  // hardware profile, as the enumerating sets do.
  virtual std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                                 bool currentProfileOnly) = 0;
  virtual std::optional<std::u16string> FirstChild(std::u16string_view instanceId) = 0;
  virtual std::optional<std::u16string> NextSibling(std::u16string_view instanceId) = 0;
};

}  // namespace kq
