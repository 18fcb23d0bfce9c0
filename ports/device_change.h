#pragma once

#include <cstdint>

namespace kq {

// What the window hears of the devices: one arrived, or one is gone. Every platform turns its
// own notifications into these; the rest of them mean nothing to the tool.
enum class DeviceChange : uint8_t { kArrived, kRemoved };

}  // namespace kq
