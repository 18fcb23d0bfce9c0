#include "platform/windows/device_notifications.h"

#include <dbt.h>

namespace kq {

bool DeviceNotificationRegistration::Start(HWND window, const GUID& interfaceClass) {
  Stop();
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = interfaceClass;
  handle_ = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  return handle_ != nullptr;
}

void DeviceNotificationRegistration::Stop() {
  if (handle_ != nullptr)
    UnregisterDeviceNotification(handle_);
  handle_ = nullptr;
}

std::optional<DeviceChange> DeviceChangeOfEvent(uint32_t eventCode) {
  if (eventCode == kDeviceEventArrival)
    return DeviceChange::kArrived;
  if (eventCode == kDeviceEventRemoveComplete)
    return DeviceChange::kRemoved;
  return std::nullopt;
}

}  // namespace kq
