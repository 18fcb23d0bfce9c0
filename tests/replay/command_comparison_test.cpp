/*
 * Table-driven tests of FirstDifference. Each case gives a recording, a replay and the exact
 * message expected, or none. Command fills in status 0, incoming direction and two data bytes
 * unless told otherwise, so each case changes only what it tests. The cases cover poll runs of
 * different lengths, numbering by the recording, each property that must agree, incoming data that
 * may differ, and either side running past the other.
 */
#include "command_comparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace kq::testing {
namespace {

RecordedCommand Command(std::vector<uint8_t> cdb, std::optional<uint8_t> status = 0,
                        DataDirection direction = DataDirection::kIn,
                        std::vector<uint8_t> data = {0, 0}) {
  RecordedCommand command;
  command.cdb = std::move(cdb);
  command.direction = direction;
  command.status = status;
  command.data = std::move(data);
  return command;
}

// kRead0 and kRead1 differ only in byte 10, so they have the same shape and differ only in their
// command block.
const std::vector<uint8_t> kRead0 = {0xe8, 4, 0, 0, 1, 0, 0xe6, 0x1d, 0x03, 0, 0, 0};
const std::vector<uint8_t> kRead1 = {0xe8, 4, 0, 0, 1, 0, 0xe6, 0x1d, 0x03, 0, 1, 0};
// Byte 0 is 0xe8, byte 1 is 1 and byte 8 is 0x05, which is exactly what IsStatusPoll checks for.
const std::vector<uint8_t> kPoll = {0xe8, 1, 0, 0, 0, 2, 0xe6, 0x1d, 0x05, 0, 0, 0};
// It does not start with 0xe8, so it is never taken for a poll. It is used with outgoing data,
// which is compared.
const std::vector<uint8_t> kProgram = {0xe7, 4, 0, 0, 0, 2, 0xe6, 0x1d, 0x02, 0, 0, 0};

// `busy` fills both incoming data bytes. Incoming data is never compared, so it only tells the
// polls apart in the table.
RecordedCommand Poll(uint8_t busy = 0) {
  return Command(kPoll, 0, DataDirection::kIn, {busy, busy});
}

struct Case {
  const char* name;
  std::vector<RecordedCommand> recording;
  std::vector<RecordedCommand> replay;
  const char* difference;  // nullptr: none
};

class FirstDifferenceTest : public ::testing::TestWithParam<Case> {};

// value_or turns a missing difference into "none", so the mismatch shows in the message instead of
// the test dereferencing an empty optional.
TEST_P(FirstDifferenceTest, NamesTheFirstCommandThatDiffers) {
  const Case& c = GetParam();
  const auto difference = FirstDifference(c.recording, c.replay);
  if (c.difference == nullptr)
    EXPECT_FALSE(difference) << *difference;
  else
    EXPECT_EQ(difference.value_or("none"), c.difference);
}

// A worked trace of NumberedInTheRecording: the recording folds into a poll run (number 1) and
// kRead0 (number 4). The replay gives a poll (1) and kRead1 (2). The second steps differ, and the
// number reported is 4. In ReplayGoesOn, both replay polls fold into one step, numbered one past
// the recording's single command: 2.
const Case kCases[] = {
    {"Same",
     {Command(kRead0), Poll(), Command(kRead1)},
     {Command(kRead0), Poll(), Command(kRead1)},
     nullptr},
    // A flash busy for longer in the field was polled more often.
    {"PollRunsOfAnyLength",
     {Command(kRead0), Poll(1), Poll(1), Poll(1), Poll(), Command(kRead1)},
     {Command(kRead0), Poll(), Command(kRead1)},
     nullptr},
    {"OtherBlock",
     {Command(kRead0), Poll(), Command(kRead1)},
     {Command(kRead0), Poll(), Command(kRead0)},
     "command 3: the tool sent e8 04 00 00 01 00 e6 1d 03 00 00 00 (2 bytes) where the recording "
     "has e8 04 00 00 01 00 e6 1d 03 00 01 00 (2 bytes)"},
    // Numbered as the recording counts, polls and all.
    {"NumberedInTheRecording",
     {Poll(1), Poll(1), Poll(), Command(kRead0)},
     {Poll(), Command(kRead1)},
     "command 4: the tool sent e8 04 00 00 01 00 e6 1d 03 00 01 00 (2 bytes) where the recording "
     "has e8 04 00 00 01 00 e6 1d 03 00 00 00 (2 bytes)"},
    {"OtherLength",
     {Command(kRead0, 0, DataDirection::kIn, {1, 2, 3})},
     {Command(kRead0)},
     "command 1: the tool sent e8 04 00 00 01 00 e6 1d 03 00 00 00 (2 bytes) where the recording "
     "has e8 04 00 00 01 00 e6 1d 03 00 00 00 (3 bytes)"},
    {"OtherDataSent",
     {Command(kProgram, 0, DataDirection::kOut, {1, 2})},
     {Command(kProgram, 0, DataDirection::kOut, {1, 3})},
     "command 1: the tool sent other data with e7 04 00 00 00 02 e6 1d 02 00 00 00: 01 03 where "
     "the recording has 01 02"},
    // What came back is the reader's answer, not the tool's command.
    {"OtherDataReceived",
     {Command(kRead0, 0, DataDirection::kIn, {1, 2})},
     {Command(kRead0, 0, DataDirection::kIn, {9, 9})},
     nullptr},
    {"RefusedInTheRecordingOnly",
     {Command(kRead0, 2)},
     {Command(kRead0)},
     "command 1: e8 04 00 00 01 00 e6 1d 03 00 00 00 was accepted in the replay and refused "
     "(status 2) in the recording"},
    {"UnansweredInTheReplayOnly",
     {Command(kRead0)},
     {Command(kRead0, std::nullopt)},
     "command 1: e8 04 00 00 01 00 e6 1d 03 00 00 00 was not answered in the replay and "
     "accepted in the recording"},
    {"WaitEndedOtherwise",
     {Command(kRead0), Poll(1), Poll(1)},
     {Command(kRead0), Poll(1), Command(kPoll, 2)},
     "command 2: e8 01 00 00 00 02 e6 1d 05 00 00 00 (polls of the status) was refused (status "
     "2) in the replay and accepted in the recording"},
    {"ReplayStopsEarly",
     {Command(kRead0), Poll(), Command(kRead1)},
     {Command(kRead0), Poll()},
     "command 3: the recording goes on with e8 04 00 00 01 00 e6 1d 03 00 01 00 where the tool "
     "sent nothing more"},
    {"ReplayGoesOn",
     {Command(kRead0)},
     {Command(kRead0), Poll(), Poll()},
     "command 2: the tool sent e8 01 00 00 00 02 e6 1d 05 00 00 00 (polls of the status) after "
     "the recording's last command"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FirstDifferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kq::testing
