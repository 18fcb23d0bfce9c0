#pragma once

#include <cstdint>

namespace kq {

// How long one vendor command takes on the bus, as the emulated reader charges it to the virtual
// clock. A USB 2.0 high-speed mass-storage command costs one 125 us microframe for the command
// and status phases, plus its data at a sustained 35 MB/s (what bulk transfers of such readers
// reach in practice):
//
//   latency(ms) = 0.125 + bytes / 35,000
//
// A 256-byte page program costs about 0.132 ms, a 20-byte identify 0.1256 ms, a 32 KiB sector
// piece about 1.061 ms. A command the reader does not answer costs the request's whole time-out.
inline constexpr double kUsbCommandOverheadMs = 0.125;
inline constexpr double kUsbBytesPerMs = 35'000.0;

inline constexpr double UsbCommandLatencyMs(uint32_t dataBytes) {
  return kUsbCommandOverheadMs + static_cast<double>(dataBytes) / kUsbBytesPerMs;
}

}  // namespace kq
