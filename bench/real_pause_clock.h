#pragma once

#include <cstdint>

#include "emulator/virtual_clock.h"
#include "ports/clock.h"

namespace kq::bench {

// The tool's clock for a run at device speed: the tool's pauses are real sleeps, and the emulated
// reader sees the real time that passed, as a reader on a bus would. Time is the reader's.
class RealPauseClock final : public Clock {
 public:
  RealPauseClock(VirtualClock& device, Clock& real) : device_(device), real_(real) {}

  void SleepMs(uint32_t milliseconds) override { SleepUs(milliseconds * 1000); }
  void SleepUs(uint32_t microseconds) override {
    const double startMs = real_.NowMs();
    real_.SleepUs(microseconds);
    device_.Advance(real_.NowMs() - startMs);
  }
  double NowMs() const override { return device_.NowMs(); }

 private:
  VirtualClock& device_;
  Clock& real_;
};

}  // namespace kq::bench
