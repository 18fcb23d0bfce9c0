#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kq {

// What Windows' instance ID of a USB device tells of it: "USB\VID_E61D&PID_4806\QUINTREL42"
// holds the vendor and product ID, and the device's serial number as its last part, unless
// Windows made that part up for a device without a usable one ("5&1C3A5E7&0&2", with '&').
struct UsbInstanceIdParts {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::u16string serial;  // empty when the device has none of its own
};

std::optional<UsbInstanceIdParts> ParseUsbInstanceId(std::u16string_view instanceId);

}  // namespace kq
