#include "device/pass_through.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "device_fakes.h"

namespace kq::test {
namespace {

TEST(MakePassThroughRequestTest, SetsSharedFieldsAndZeroesTheRest) {
  PassThroughRequest request = MakePassThroughRequest();

  PassThroughRequest expected;
  std::memset(&expected, 0, sizeof expected);
  expected.Length = kScsiPassThroughDirectSize;
  expected.TargetId = 1;
  expected.SenseInfoLength = 32;
  expected.SenseInfoOffset = offsetof(PassThroughRequest, SenseInfo);
  expected.TimeOutValue = 5;
  // Byte for byte, padding included: the platform reads the whole block.
  EXPECT_EQ(std::memcmp(&request, &expected, sizeof request), 0);
  EXPECT_EQ(kScsiPassThroughDirectSize, sizeof(void*) == 8 ? 56 : 44);
}

struct SuccessCase {
  bool callSucceeds;
  uint8_t scsiStatus;
  int expected;
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
  *os << "call " << (c.callSucceeds ? "succeeds" : "fails") << ", status " << int{c.scsiStatus};
}

class SendPassThroughSuccessRule : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(SendPassThroughSuccessRule, NeedsTheCallAndStatusZeroOrOne) {
  DeviceBench bench;
  bench.transport.script = {{GetParam().callSucceeds, GetParam().scsiStatus, {}}};
  PassThroughRequest request = MakePassThroughRequest();

  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, request), GetParam().expected);
  EXPECT_EQ(request.ScsiStatus, GetParam().scsiStatus);
  ASSERT_EQ(bench.transport.sent.size(), 1u);
  EXPECT_EQ(bench.transport.sent[0].path, DeviceTextView(bench.record.diskPath));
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
  PassThroughRequest request = MakePassThroughRequest();

  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, request), 0);
  EXPECT_EQ(bench.transport.opens, 1);
  EXPECT_TRUE(bench.transport.sent.empty());
}

TEST(SendPassThroughTest, EmptyDiskPathIsNotEvenOpened) {
  DeviceBench bench;
  bench.record.diskPath = {};
  PassThroughRequest request = MakePassThroughRequest();

  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, request), 0);
  EXPECT_EQ(bench.transport.opens, 0);
}

TEST(SendPassThroughTest, TakesNoLock) {
  DeviceBench bench;
  PassThroughRequest request = MakePassThroughRequest();

  EXPECT_EQ(SendPassThrough(bench.channel, bench.record, request), 1);
  EXPECT_EQ(bench.mutex.waits, 0);
}

}  // namespace
}  // namespace kq::test
