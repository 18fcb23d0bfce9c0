#include <gtest/gtest.h>

#include <ostream>
#include <vector>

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
  // One sleep of the poll interval between two reads, none after the last.
  EXPECT_EQ(bench.clock.sleeps, std::vector<uint32_t>(c.reads - 1, 7));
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

TEST(FlashWaitReadyTest, GivesUpOnAFlashThatStaysBusyAfterFiveMinutes) {
  FlashBench bench;
  bench.transport.answer = [](const SentCommand&) { return kBusy; };
  const double startMs = bench.clock.nowMs;

  EXPECT_EQ(FlashWaitReady(bench.channel, bench.record, 1000), 0);
  EXPECT_EQ(bench.clock.nowMs - startMs, 300'000);
  EXPECT_EQ(bench.transport.sent.size(), 301u);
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
