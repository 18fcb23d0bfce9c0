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

// What a USB device tells of itself without any vendor command: where it is plugged in and the
// identity its descriptors give.
struct UsbDeviceIdentity {
  std::u16string location;  // "1-2" (a Linux port path), "Port_#0002.Hub_#0001" (Windows)
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::u16string serial;  // empty when the device has none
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
  // The identity of the USB device node; nothing when the platform cannot say.
  virtual std::optional<UsbDeviceIdentity> UsbIdentity(std::u16string_view /*usbInstanceId*/) {
    return std::nullopt;
  }
  // The block device of a disk whose interface path is a generic node (Linux: "/dev/sdb" for
  // "/dev/sg1"); nothing where the interface path is all there is.
  virtual std::optional<std::u16string> BlockDevice(std::u16string_view /*diskPath*/) {
    return std::nullopt;
  }
};

}  // namespace kq
