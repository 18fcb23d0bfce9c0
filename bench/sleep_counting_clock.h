#pragma once

#include <cstdint>

#include "ports/clock.h"

namespace kq::bench {

// The tool's clock for a bench run: sleeps go to the emulator's virtual clock as usual, and are
// added up, so that the time spent waiting out a busy flash can be told from time on the bus.
// With a tick, every sleep is rounded up to whole ticks, as on a system whose timer wakes
// sleepers only on its tick (Windows: 15.625 ms, or 1 ms with the timer resolution raised).
class SleepCountingClock final : public Clock {
 public:
  explicit SleepCountingClock(Clock& inner, uint32_t tickUs = 0) : inner_(inner), tickUs_(tickUs) {}

  void SleepMs(uint32_t milliseconds) override { SleepUs(milliseconds * 1000); }
  void SleepUs(uint32_t microseconds) override {
    const uint32_t slept = OnTicks(microseconds);
    sleptUs_ += slept;
    ++sleeps_;
    inner_.SleepUs(slept);
  }
  double NowMs() const override { return inner_.NowMs(); }

  double SleptMs() const { return static_cast<double>(sleptUs_) / 1000.0; }
  uint64_t Sleeps() const { return sleeps_; }

 private:
  uint32_t OnTicks(uint32_t microseconds) const {
    if (tickUs_ == 0)
      return microseconds;
    return (microseconds + tickUs_ - 1) / tickUs_ * tickUs_;
  }

  Clock& inner_;
  uint32_t tickUs_;
  uint64_t sleptUs_ = 0;
  uint64_t sleeps_ = 0;
};

}  // namespace kq::bench
