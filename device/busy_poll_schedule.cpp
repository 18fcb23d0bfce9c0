#include "device/busy_poll_schedule.h"

#include <algorithm>
#include <cmath>

namespace kq {
namespace {

// Pauses are this fraction of the time waited, or of the interval while that is longer.
constexpr double kPauseDivisor = 64;

}  // namespace

uint32_t BusyPollPauseUs(uint32_t intervalMs, double waitedMs) {
  const double intervalUs = 1000.0 * intervalMs;
  const double waitedUs = 1000.0 * waitedMs;
  const double pauseUs = std::min(intervalUs, std::max(waitedUs, intervalUs) / kPauseDivisor);
  // Rounded up: a pause never falls short of the schedule, so the bound on the polls holds.
  return static_cast<uint32_t>(std::ceil(pauseUs));
}

}  // namespace kq
