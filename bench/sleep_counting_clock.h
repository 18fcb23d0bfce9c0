#pragma once

#include <cstdint>

#include "ports/clock.h"

namespace kq::bench {

// The tool's clock for a bench run: sleeps go to the emulator's virtual clock as usual, and are
// added up, so that the time spent waiting out a busy flash can be told from time on the bus.
class SleepCountingClock final : public Clock {
 public:
  explicit SleepCountingClock(Clock& inner) : inner_(inner) {}

  void SleepMs(uint32_t milliseconds) override {
    sleptMs_ += milliseconds;
    ++sleeps_;
    inner_.SleepMs(milliseconds);
  }
  double NowMs() const override { return inner_.NowMs(); }

  uint64_t SleptMs() const { return sleptMs_; }
  uint64_t Sleeps() const { return sleeps_; }

 private:
  Clock& inner_;
  uint64_t sleptMs_ = 0;
  uint64_t sleeps_ = 0;
};

}  // namespace kq::bench
