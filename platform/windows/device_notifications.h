#pragma once

#include <cstdint>
#include <optional>

#include "platform/windows/win32_api.h"
#include "ports/device_change.h"

namespace kq {

// The event codes of WM_DEVICECHANGE that make the window look for readers again: a device
// arrived, or its removal is complete. Every other code means nothing to the tool.
inline constexpr uint32_t kDeviceEventArrival = 0x8000;         // DBT_DEVICEARRIVAL
inline constexpr uint32_t kDeviceEventRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE

std::optional<DeviceChange> DeviceChangeOfEvent(uint32_t eventCode);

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
