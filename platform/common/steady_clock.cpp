#include "platform/common/steady_clock.h"

#include <chrono>
#include <thread>

namespace kq {

void SteadyClock::SleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SteadyClock::SleepUs(uint32_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

double SteadyClock::NowMs() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(since).count();
}

}  // namespace kq
