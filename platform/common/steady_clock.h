#pragma once

#include "ports/clock.h"

namespace kq {

// Real time: sleeping blocks the calling thread; time is the monotonic clock. On Linux a sleep is
// a nanosleep, measured on CLOCK_MONOTONIC and as fine as the thread's timer slack (50 us by
// default). The Windows programs use WindowsClock: there this sleep would round up to the system
// tick of 15.6 ms.
class SteadyClock final : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override;
  void SleepUs(uint32_t microseconds) override;
  double NowMs() const override;
};

}  // namespace kq
