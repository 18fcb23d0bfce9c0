#pragma once

#include "platform/windows/win32_api.h"

namespace kq {

// Asks the system to tell a window, by WM_DEVICECHANGE, when a device of an interface class
// arrives or has been removed; the registration ends with the object.
class DeviceNotificationRegistration {
 public:
  DeviceNotificationRegistration() = default;
  ~DeviceNotificationRegistration() { Stop(); }
  DeviceNotificationRegistration(const DeviceNotificationRegistration&) = delete;
  DeviceNotificationRegistration& operator=(const DeviceNotificationRegistration&) = delete;

  bool Start(HWND window, const GUID& interfaceClass);
  void Stop();
  bool Active() const { return handle_ != nullptr; }

 private:
  HDEVNOTIFY handle_ = nullptr;
};

}  // namespace kq
