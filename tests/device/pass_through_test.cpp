#include "device/pass_through.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "device/command_failure_log.h"
#include "device_fakes.h"

namespace kq::test {
namespace {

// A restart command: eight bytes, no data phase, the command set's time-out.
struct RestartCommand {
  std::array<uint8_t, 8> cdb = {0xE2, 0x52, 0x53, 0x54, 0x43, 0xE2, 0xE6, 0x1D};
  ScsiCommand command{cdb, DataDirection::kNone, {}, kCommandTimeoutSeconds};
};

struct SuccessCase {
  bool callSucceeds;
  uint8_t scsiStatus;
  int expected;
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
  *os << "call " << (c.callSucceeds ? "succeeds" : "fails") << ", status " << int{c.scsiStatus};
}

class SendPassThroughSuccessRule : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(SendPassThroughSuccessRule, NeedsAnAnswerWithStatusZeroOrOne) {
  DeviceBench bench;
  bench.transport.script = {{GetParam().callSucceeds, GetParam().scsiStatus, {}}};
  const RestartCommand restart;

  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, restart.command), GetParam().expected);
  ASSERT_EQ(bench.transport.sent.size(), 1u);
  EXPECT_EQ(bench.transport.sent[0].path, DeviceTextView(bench.record.diskPath));
  EXPECT_EQ(Hex(bench.transport.sent[0].cdb), "E2 52 53 54 43 E2 E6 1D");
  // Opened for this one command and closed again, whatever the outcome.
  EXPECT_EQ(bench.transport.opens, 1);
  EXPECT_EQ(bench.transport.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendPassThroughSuccessRule,
                         ::testing::Values(SuccessCase{true, 0, 1}, SuccessCase{true, 1, 1},
                                           SuccessCase{true, 2, 0}, SuccessCase{true, 0x18, 0},
                                           SuccessCase{false, 0, 0}, SuccessCase{false, 1, 0}));

TEST(SendPassThroughTest, UnopenableDiskSendsNothing) {
  DeviceBench bench;
  bench.transport.openFails = true;
  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, RestartCommand().command), 0);
  EXPECT_EQ(bench.transport.opens, 1);
  EXPECT_TRUE(bench.transport.sent.empty());
}

TEST(SendPassThroughTest, EmptyDiskPathIsNotEvenOpened) {
  DeviceBench bench;
  bench.record.diskPath = {};
  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, RestartCommand().command), 0);
  EXPECT_EQ(bench.transport.opens, 0);
}

TEST(SendPassThroughTest, TakesNoLock) {
  DeviceBench bench;
  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, RestartCommand().command), 1);
  EXPECT_EQ(bench.mutex.waits, 0);
}

// The reason a command came to nothing reaches whoever listens on the channel, however the
// device layer's result stays 1 or 0: a reader without rights is told as such, and a later
// failure of another kind does not hide it.
TEST(SendPassThroughTest, TheChannelsObserverHearsWhyACommandFailed) {
  DeviceBench bench;
  CommandFailureLog failures;
  const CommandChannel channel{bench.transport, bench.clock, &failures};
  const RestartCommand restart;

  EXPECT_EQ(SendPassThrough(channel, bench.record, restart.command), 1);
  EXPECT_FALSE(failures.LastUnanswered());
  bench.transport.openFails = true;
  EXPECT_EQ(SendPassThrough(channel, bench.record, restart.command), 0);
  bench.transport.openFails = false;
  bench.transport.script = {{false, 0, {}}};
  EXPECT_EQ(SendPassThrough(channel, bench.record, restart.command), 0);

  ASSERT_TRUE(failures.LastNoAccess());
  EXPECT_EQ(failures.LastNoAccess()->outcome.failure, ScsiFailure::kNoAccess);
  EXPECT_EQ(failures.LastNoAccess()->opcode, 0xE2);
  ASSERT_TRUE(failures.LastUnanswered());
  EXPECT_EQ(failures.LastUnanswered()->outcome.failure, ScsiFailure::kIoError);
  EXPECT_EQ(failures.LastUnanswered()->diskPath,
            Utf16ToUtf8(DeviceTextView(bench.record.diskPath)));
}

}  // namespace
}  // namespace kq::test
