#pragma once

#include "ports/clock.h"

namespace kq {

// Real time on Windows. A plain Sleep wakes only on the system tick, 15.6 ms unless some program
// has raised the timer resolution: a pause of 16 us between two status polls would cost 15.6 ms,
// and a 0.26 ms page program polled every 5 ms would cost 15.6 ms instead of 5. This clock sleeps
// on a high-resolution waitable timer (Windows 10 1803 and later), which wakes when due without
// changing the system's tick. Where the system has none, a thread raises the timer resolution to
// 1 ms (timeBeginPeriod) at its first sleep and lowers it again when it ends: the procedures run
// on workers that end with them, so the resolution stays raised for the update's duration only.
// Time is the performance counter.
class WindowsClock final : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override;
  void SleepUs(uint32_t microseconds) override;
  double NowMs() const override;
};

}  // namespace kq
