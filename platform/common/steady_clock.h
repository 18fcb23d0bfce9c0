#pragma once

#include "ports/clock.h"

namespace kq {

// Real time: sleeping blocks the calling thread; time is the monotonic clock.
class SteadyClock final : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override;
  double NowMs() const override;
};

}  // namespace kq
