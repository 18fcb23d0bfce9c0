#include "platform/qt/udev_device_monitor.h"

#include <libudev.h>

#include <QSocketNotifier>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kq {
namespace {

std::string_view OrEmpty(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

struct DeviceReleaser {
  void operator()(udev_device* device) const { udev_device_unref(device); }
};
using DevicePointer = std::unique_ptr<udev_device, DeviceReleaser>;

bool IsUsbDevice(const UdevEvent& event) {
  return event.subsystem == "usb" && event.devtype == "usb_device";
}

bool IsStorageNodeOfUsbDevice(const UdevEvent& event) {
  const bool storage =
      event.subsystem == "scsi_generic" || (event.subsystem == "block" && event.devtype == "disk");
  return storage && DevicePathBelowUsb(event.devpath);
}

std::string ErrorText(const char* step) {
  return std::string(step) + " failed (" + std::strerror(errno) + ")";
}

}  // namespace

bool DevicePathBelowUsb(std::string_view devpath) {
  static constexpr std::string_view kController = "/usb";
  for (std::size_t at = devpath.find(kController); at != std::string_view::npos;
       at = devpath.find(kController, at + 1)) {
    std::size_t end = at + kController.size();
    const std::size_t digitsStart = end;
    while (end < devpath.size() && std::isdigit(static_cast<unsigned char>(devpath[end])) != 0)
      ++end;
    if (end > digitsStart && end < devpath.size() && devpath[end] == '/')
      return true;
  }
  return false;
}

std::optional<DeviceChange> DeviceChangeFor(const UdevEvent& event) {
  if (!IsUsbDevice(event) && !IsStorageNodeOfUsbDevice(event))
    return std::nullopt;
  if (event.action == "add")
    return DeviceChange::kArrived;
  if (event.action == "remove")
    return DeviceChange::kRemoved;
  return std::nullopt;
}

std::unique_ptr<UdevDeviceMonitor> UdevDeviceMonitor::Start(Listener listener, std::string& error) {
  udev* context = udev_new();
  if (context == nullptr) {
    error = ErrorText("udev_new");
    return nullptr;
  }
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  const bool ready =
      monitor != nullptr &&
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") >= 0 &&
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "scsi_generic", nullptr) >= 0 &&
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") >= 0 &&
      udev_monitor_enable_receiving(monitor) >= 0;
  if (!ready) {
    error = ErrorText("watching udev for USB devices");
    if (monitor != nullptr)
      udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevDeviceMonitor>(
      new UdevDeviceMonitor(context, monitor, std::move(listener)));
}

UdevDeviceMonitor::UdevDeviceMonitor(udev* context, udev_monitor* monitor, Listener listener)
    : context_(context), monitor_(monitor), listener_(std::move(listener)) {
  notifier_ =
      std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { ReceivePending(); });
}

UdevDeviceMonitor::~UdevDeviceMonitor() {
  notifier_.reset();
  udev_monitor_unref(monitor_);
  udev_unref(context_);
}

// The monitor's socket does not block: take every event that is waiting.
void UdevDeviceMonitor::ReceivePending() {
  while (DevicePointer device{udev_monitor_receive_device(monitor_)}) {
    const UdevEvent event{OrEmpty(udev_device_get_action(device.get())),
                          OrEmpty(udev_device_get_subsystem(device.get())),
                          OrEmpty(udev_device_get_devtype(device.get())),
                          OrEmpty(udev_device_get_devpath(device.get()))};
    if (const std::optional<DeviceChange> change = DeviceChangeFor(event))
      listener_(*change);
  }
}

}  // namespace kq
