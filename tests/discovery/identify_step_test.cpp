#include "discovery/identify_step.h"

#include <gtest/gtest.h>

#include <vector>

#include "scripted_readers.h"

namespace kq {
namespace {

IdentifyReply ReplyWithChipType(uint8_t chipType) {
  IdentifyReply reply{};
  reply.bytes[11] = chipType;
  return reply;
}

struct ChipTypeSequence {
  std::vector<uint8_t> replies;
  uint8_t kept;
};

class TakeChipTypeTest : public ::testing::TestWithParam<ChipTypeSequence> {};

TEST_P(TakeChipTypeTest, KeepsTheFirstNonzeroType) {
  DeviceRecord record{};
  for (uint8_t chipType : GetParam().replies)
    TakeChipType(record, ReplyWithChipType(chipType));
  EXPECT_EQ(record.chipType, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Replies, TakeChipTypeTest,
                         ::testing::Values(ChipTypeSequence{{2, 1}, 2}, ChipTypeSequence{{0}, 0},
                                           ChipTypeSequence{{0, 1}, 1}, ChipTypeSequence{{4, 2}, 4},
                                           ChipTypeSequence{{3, 0, 2}, 3}));

class SetAccessModeTest : public ::testing::Test {
 protected:
  test::ScriptedControllers readers;
  test::ManualClock clock;
  CommandChannel channel{readers, clock};
};

// A candidate that chose a mode and then lost its disk leaves the mode behind; later candidates
// of the same reader are refused.
TEST_F(SetAccessModeTest, RefusesARecordWhoseModeIsAlreadyChosen) {
  DeviceRecord record{};
  record.chipType = 2;
  record.accessMode = access_mode::kNoFlash;

  EXPECT_FALSE(SetAccessMode(channel, record));
  EXPECT_EQ(record.accessMode, access_mode::kNoFlash);
}

TEST_F(SetAccessModeTest, ChoosesAgainAfterARefusedControllerType) {
  DeviceRecord record{};
  record.chipType = 2;
  record.accessMode = access_mode::kOther;
  record.flashId = 5;

  EXPECT_TRUE(SetAccessMode(channel, record));
  EXPECT_EQ(record.accessMode, access_mode::kSectorStorage);
  EXPECT_EQ(record.flashId, kNoFlashId);
}

TEST_F(SetAccessModeTest, SpiFlashWithoutIdentifiedPartIsRefused) {
  DeviceRecord record{};
  record.chipType = 1;  // no disk path: the identification fails at once

  EXPECT_FALSE(SetAccessMode(channel, record));
  EXPECT_EQ(record.accessMode, access_mode::kSpiFlash);
  EXPECT_EQ(record.flashPart, nullptr);
  EXPECT_EQ(record.flashId, kNoFlashId);
}

}  // namespace
}  // namespace kq
