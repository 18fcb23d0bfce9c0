#pragma once

#include <atomic>
#include <cstdint>

#include "ports/clock.h"

namespace kq {

// Time that only moves when someone moves it: the tool's sleeps and the emulated reader's own
// latencies. Shared by the tool's threads and the emulator, so it is kept in one atomic counter of
// nanoseconds.
class VirtualClock : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override;
  void SleepUs(uint32_t microseconds) override;
  double NowMs() const override;

  // Moves the clock forward; negative spans are ignored, the clock never goes backwards.
  void Advance(double milliseconds);
  int64_t NowNs() const { return nowNs_.load(); }

 private:
  std::atomic<int64_t> nowNs_{0};
};

}  // namespace kq
