#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "device/busy_poll_schedule.h"
#include "device/flash_operations.h"
#include "flash_bench.h"

namespace kq::test {
namespace {

const Answer kFailed{true, 2, {}};
const Answer kBusy{true, 0, {kBusyStatus, kBusyStatus}};
const Answer kReady{true, 0, {kReadyStatus, kReadyStatus}};

std::vector<Answer> Times(const Answer& answer, int count) {
  return std::vector<Answer>(count, answer);
}

std::vector<Answer> Then(std::vector<Answer> first, const std::vector<Answer>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct WaitCase {
  const char* name;
  std::vector<Answer> statusReads;
  int result;
  std::size_t reads;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashWaitReadyCases : public ::testing::TestWithParam<WaitCase> {};

TEST_P(FlashWaitReadyCases, PollsUntilReadyAndSleepsOnlyWhileBusy) {
  const WaitCase& c = GetParam();
  FlashBench bench;
  bench.transport.script = c.statusReads;
  bench.transport.answer = [](const SentCommand&) { return kReady; };

  EXPECT_EQ(FlashWaitReady(bench.channel, bench.record, 7), c.result);
  EXPECT_EQ(bench.Trace(), Repeat("in 05 +2", static_cast<int>(c.reads)));
  // One pause between two reads, none after the last; these few polls all come within the
  // first short pauses.
  EXPECT_EQ(bench.clock.sleepsUs, std::vector<uint32_t>(c.reads - 1, BusyPollPauseUs(7, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashWaitReadyCases,
    ::testing::Values(WaitCase{"ReadyAtOnce", {kReady}, 1, 1},
                      WaitCase{"BusyTwiceThenReady", {kBusy, kBusy, kReady}, 1, 3},
                      WaitCase{"UnreadableBeforeAnyReadCountsAsBusy", {kFailed, kReady}, 1, 2},
                      WaitCase{"UnreadableAfterBusyStaysBusy", {kBusy, kFailed, kReady}, 1, 3},
                      WaitCase{"TenUnreadableThenReady", Then(Times(kFailed, 10), {kReady}), 1, 11},
                      WaitCase{"ElevenUnreadableInARowFail", Times(kFailed, 11), 0, 11},
                      WaitCase{"ReadableStatusRestartsTheCount",
                               Then(Then(Times(kFailed, 10), {kBusy}),
                                    Then(Times(kFailed, 10), {kReady})),
                               1, 22}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The pauses between polls ----

// A status read costs as much as one command on a USB 2.0 bus.
constexpr double kStatusReadMs = 0.125;

// A flash that is busy for `busyMs` from the start of the wait; every status read takes time.
struct TimedWait {
  TimedWait(uint32_t intervalMs, double busyMs) {
    const double startMs = bench.clock.nowMs;
    bench.transport.answer = [this, startMs, busyMs](const SentCommand&) {
      bench.clock.nowMs += kStatusReadMs;
      return bench.clock.nowMs - startMs < busyMs ? kBusy : kReady;
    };
    result = FlashWaitReady(bench.channel, bench.record, intervalMs);
    waitedMs = bench.clock.nowMs - startMs;
  }

  FlashBench bench;
  int result = 0;
  double waitedMs = 0;
};

struct PauseCase {
  uint32_t intervalMs;
  double busyMs;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.busyMs << " ms busy, polled every " << c.intervalMs << " ms at most";
}

class BusyPollPauses : public ::testing::TestWithParam<PauseCase> {};

TEST_P(BusyPollPauses, SeeTheFlashReadySoonAfterItsBusyTime) {
  const PauseCase& c = GetParam();
  const TimedWait wait(c.intervalMs, c.busyMs);
  EXPECT_EQ(wait.result, 1);

  // Late by at most one pause (a 32nd of the time waited, or the first short pause, and never
  // more than the interval) and one read, where a fixed pause of the interval could be late by
  // the whole interval.
  const double pauseLimitMs = std::min<double>(
      c.intervalMs, std::max(c.busyMs / 32, c.intervalMs / 64.0) + 0.001 /* rounding up */);
  EXPECT_LE(wait.waitedMs, c.busyMs + pauseLimitMs + kStatusReadMs);
}

TEST_P(BusyPollPauses, GrowTowardsTheIntervalAndNeverBeyond) {
  const PauseCase& c = GetParam();
  const TimedWait wait(c.intervalMs, c.busyMs);
  const std::vector<uint32_t>& pauses = wait.bench.clock.sleepsUs;
  ASSERT_FALSE(pauses.empty());
  EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
  EXPECT_LE(pauses.back(), c.intervalMs * 1000);
}

TEST_P(BusyPollPauses, SendABoundedNumberOfPollsMoreThanFixedPausesWould) {
  const PauseCase& c = GetParam();
  const TimedWait wait(c.intervalMs, c.busyMs);
  const double fixedPausePolls = std::ceil(c.busyMs / c.intervalMs) + 1;
  EXPECT_LE(wait.bench.transport.sent.size(), fixedPausePolls + kMaxExtraBusyPolls);
}

// Intervals and busy times of the part table and of real parts: page programs, status writes,
// chip erases, and a flash much slower than its interval suggests.
INSTANTIATE_TEST_SUITE_P(Operations, BusyPollPauses,
                         ::testing::Values(PauseCase{1, 0.712}, PauseCase{1, 0.3},
                                           PauseCase{2, 0.712}, PauseCase{5, 0.264},
                                           PauseCase{5, 10}, PauseCase{10, 10}, PauseCase{60, 10},
                                           PauseCase{1, 10}, PauseCase{2, 400},
                                           PauseCase{1000, 1500}, PauseCase{1100, 1650},
                                           PauseCase{9999, 15000}, PauseCase{15, 400},
                                           PauseCase{1000, 200'000}));

TEST(FlashWaitReadyTest, GivesUpOnAFlashThatStaysBusyAfterFiveMinutes) {
  FlashBench bench;
  bench.transport.answer = [](const SentCommand&) { return kBusy; };
  const double startMs = bench.clock.nowMs;

  EXPECT_EQ(FlashWaitReady(bench.channel, bench.record, 1000), 0);
  // The poll after which the limit ended the wait came less than one interval after the limit.
  EXPECT_GE(bench.clock.nowMs - startMs, 300'000);
  EXPECT_LT(bench.clock.nowMs - startMs, 301'000);
  EXPECT_LE(bench.transport.sent.size(), 301u + kMaxExtraBusyPolls);
}

TEST(FlashWaitReadyTest, TimeLimitCountsTheTimeSpentReadingToo) {
  // With a zero poll interval only the reads themselves take time.
  FlashBench bench;
  bench.transport.answer = [&bench](const SentCommand&) {
    bench.clock.nowMs += 50;
    return kBusy;
  };
  EXPECT_EQ(FlashWaitReady(bench.channel, bench.record, 0), 0);
  EXPECT_EQ(bench.transport.sent.size(), 6000u);
}

TEST(FlashWaitReadyTest, NeedsADiskAndAPart) {
  FlashBench bench;
  bench.record.diskPath = {};
  EXPECT_EQ(FlashWaitReady(bench.channel, bench.record, 1), 0);
  EXPECT_EQ(bench.transport.opens, 0);
}

}  // namespace
}  // namespace kq::test
