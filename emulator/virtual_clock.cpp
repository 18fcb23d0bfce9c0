#include "emulator/virtual_clock.h"

#include <cmath>

namespace kq {

void VirtualClock::SleepMs(uint32_t milliseconds) {
  Advance(milliseconds);
}

void VirtualClock::SleepUs(uint32_t microseconds) {
  Advance(microseconds / 1000.0);
}

double VirtualClock::NowMs() const {
  return static_cast<double>(nowNs_.load()) / 1e6;
}

void VirtualClock::Advance(double milliseconds) {
  if (!(milliseconds > 0))
    return;
  nowNs_.fetch_add(std::llround(milliseconds * 1e6));
}

}  // namespace kq
