#include <gtest/gtest.h>

#include <thread>

#include "platform/windows/windows_clock.h"

namespace kq::testing {
namespace {

// Only lower bounds: a busy machine may wake a sleeper late, never early. A due time with the
// wrong sign would be an absolute time in the past, and the sleep would return at once. The
// timer and the performance counter are two clocks: 1 % is left for their rounding.
TEST(WindowsClock, SleepsAtLeastAsLongAsAsked) {
  WindowsClock clock;
  for (const uint32_t microseconds : {200u, 2'000u, 20'000u}) {
    SCOPED_TRACE(microseconds);
    const double startMs = clock.NowMs();
    clock.SleepUs(microseconds);
    EXPECT_GE(clock.NowMs() - startMs, microseconds / 1000.0 * 0.99);
  }
  const double startMs = clock.NowMs();
  clock.SleepMs(3);
  EXPECT_GE(clock.NowMs() - startMs, 3 * 0.99);
}

TEST(WindowsClock, SleepsOnEveryThreadThatAsks) {
  WindowsClock clock;
  double sleptMs = 0;
  std::thread([&] {
    const double startMs = clock.NowMs();
    clock.SleepUs(1'000);
    sleptMs = clock.NowMs() - startMs;
  }).join();
  EXPECT_GE(sleptMs, 0.99);
}

}  // namespace
}  // namespace kq::testing
