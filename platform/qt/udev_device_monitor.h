#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/device_change.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace kq {

// One event of the udev monitor, as far as the window cares.
struct UdevEvent {
  std::string_view action;     // "add", "remove", "bind", "change", ...
  std::string_view subsystem;  // "usb", "scsi_generic", "block"
  std::string_view devtype;    // "usb_device", "disk", or empty
  std::string_view devpath;    // below /sys, e.g. "/devices/pci0000:00/.../usb1/1-2/..."
};

// The device change an event means for the main window: a USB device arriving or gone,
// and also the generic SCSI node or disk of a USB device arriving or gone. A USB reader's disk
// appears a good while after its USB device (the storage driver waits for it to settle), often
// after the detection that its arrival started; its own arrival lets the window look again.
// Nothing for every other event.
std::optional<DeviceChange> DeviceChangeFor(const UdevEvent& event);

// Whether a device path lies below a USB host controller ("/usbN/").
bool DevicePathBelowUsb(std::string_view devpath);

// Device arrival and removal from udev (after udev's rules have run, so the device nodes and
// their rights are ready), delivered on the thread that started the monitor from its Qt event
// loop.
class UdevDeviceMonitor {
 public:
  using Listener = std::function<void(DeviceChange change)>;

  // Null, with the reason, when udev cannot be watched (no udev, no netlink socket).
  static std::unique_ptr<UdevDeviceMonitor> Start(Listener listener, std::string& error);
  ~UdevDeviceMonitor();
  UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
  UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

 private:
  UdevDeviceMonitor(udev* context, udev_monitor* monitor, Listener listener);
  void ReceivePending();

  udev* context_;
  udev_monitor* monitor_;
  Listener listener_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kq
