#pragma once

#include <cstdint>

namespace kq {

// Sleeping and reading a monotonic time, so that the busy waits of the flash operations can
// run on a virtual clock in the emulator and in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void SleepMs(uint32_t milliseconds) = 0;
  // The short pauses between two status polls of a busy flash. A clock that cannot sleep less
  // than a millisecond rounds up: a pause may come out longer than asked, never shorter.
  virtual void SleepUs(uint32_t microseconds) { SleepMs((microseconds + 999) / 1000); }
  // Milliseconds since an arbitrary fixed point; never goes backwards.
  virtual double NowMs() const = 0;
};

}  // namespace kq
