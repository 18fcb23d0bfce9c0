#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "ports/clock.h"

namespace kq {

// Lets real time follow one virtual clock: Pace() returns once real time has caught up with the
// virtual time that passed since the last point where the two were matched. When real time is
// ahead (nobody sent anything for a while, or the machine was busy), that point moves to now:
// idle time does not pay for the commands after it.
//
// Safe to call from several threads at once. The sleep happens outside the pacer's lock, so
// threads that pace other clocks, or this one, are never held up by it.
class RealTimePacer {
 public:
  RealTimePacer(const Clock& virtualClock, Clock& realClock);

  void Pace();

 private:
  struct Anchor {
    double realMs = 0;
    double virtualMs = 0;
  };

  // Whole milliseconds real time is behind; what is left over is caught up on a later call.
  uint32_t BehindMs();

  const Clock& virtualClock_;
  Clock& realClock_;
  std::mutex lock_;
  std::optional<Anchor> anchor_;
};

}  // namespace kq
