#include <gtest/gtest.h>

#include <vector>

#include "device/flash_identification.h"
#include "scripted_spi_reader.h"

namespace kq {
namespace {

using testing::FakeCommandMutex;
using testing::ScriptedSpiReader;
using testing::StillClock;

constexpr uint8_t kJedecId = 0x9F;
const ScriptedSpiReader::Reply kRefused = std::nullopt;

class IdentifyFlashPartTest : public ::testing::Test {
 protected:
  IdentifyFlashPartTest() {
    SetDeviceText(record.diskPath, u"\\\\?\\usbstor#disk&ven_generic#1");
    record.commandMutex = &mutex;
    record.flashId = kNoFlashId;
  }

  int Identify() { return IdentifyFlashPart(channel, record); }

  void ExpectChosen(uint32_t row) {
    EXPECT_EQ(record.flashId, row);
    EXPECT_EQ(record.flashPart, &FlashPartTable[row]);
  }

  void ExpectMutexTakenOnceAndReleased() {
    EXPECT_EQ(mutex.waits, 1);
    EXPECT_EQ(mutex.lastTimeoutMs, 5000u);
    EXPECT_EQ(mutex.releases, 1);
    for (const auto& command : reader.sent)
      EXPECT_TRUE(command.mutexHeld);
  }

  FakeCommandMutex mutex;
  ScriptedSpiReader reader{mutex};
  StillClock clock;
  CommandChannel channel{reader, clock};
  DeviceRecord record{};
};

// The first probe reads with 0x9F, so a flash that answers it is decoded as a 0x9F answer.
TEST_F(IdentifyFlashPartTest, FirstAnswerIsDecodedAsAJedecIdentification) {
  struct Case {
    std::vector<uint8_t> answer;
    uint32_t row;
  };
  const std::vector<Case> cases = {
      {{0xEF, 0x40, 0x18}, 62},  // read with 0x90 the same bytes would give 61
      {{0xC2, 0x20, 0x12}, 12},
      {{0xFF, 0xFF, 0xFF}, 0},  // no flash on the bus
      {{0x00, 0x00, 0x00}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row);
    FakeCommandMutex caseMutex;
    ScriptedSpiReader caseReader{caseMutex};
    caseReader.replies[kJedecId] = {c.answer};
    record.commandMutex = &caseMutex;
    const CommandChannel caseChannel{caseReader, clock};

    EXPECT_EQ(IdentifyFlashPart(caseChannel, record), 1);
    ExpectChosen(c.row);
    ASSERT_EQ(caseReader.sent.size(), 1u);
    EXPECT_EQ(caseReader.sent[0].spiOpcode, kJedecId);
    EXPECT_EQ(caseReader.sent[0].commandByteCount, 1);
    EXPECT_EQ(caseReader.sent[0].statedLength, 3u);
    EXPECT_EQ(caseMutex.releases, 1);
  }
}

TEST_F(IdentifyFlashPartTest, SecondRowAnswerIsStillDecodedWithItsOwnOpcode) {
  // Read with 0x90 these bytes would give the maker's default row 1.
  reader.replies[kJedecId] = {kRefused, std::vector<uint8_t>{0xC2, 0x22, 0x11}};

  EXPECT_EQ(Identify(), 1);
  ExpectChosen(6);
  EXPECT_EQ(reader.sent.size(), 2u);
  ExpectMutexTakenOnceAndReleased();
}

TEST_F(IdentifyFlashPartTest, FlashThatIgnoresJedecIsReachedThroughRowFourteen) {
  // Every 0x9F read is refused; the first 0x15 read is row 14's.
  reader.replies[0x15] = {std::vector<uint8_t>{0x1F, 0x65}};

  EXPECT_EQ(Identify(), 1);
  ExpectChosen(17);  // the decoder's choice, not the answering row 14
  ASSERT_EQ(reader.sent.size(), 15u);
  for (std::size_t i = 0; i < 14; ++i)
    EXPECT_EQ(reader.sent[i].spiOpcode, kJedecId);
  EXPECT_EQ(reader.sent[14].spiOpcode, 0x15);
  EXPECT_EQ(reader.sent[14].transferLength, 2u);
  ExpectMutexTakenOnceAndReleased();
}

TEST_F(IdentifyFlashPartTest, EveryRowIsProbedInOrderWhenNoReadSucceeds) {
  record.flashPart = &FlashPartTable[3];
  record.flashId = 3;

  EXPECT_EQ(Identify(), 0);
  EXPECT_EQ(record.flashPart, nullptr);
  EXPECT_EQ(record.flashId, kNoFlashId);
  ASSERT_EQ(reader.sent.size(), kFlashPartCount);
  for (std::size_t row = 0; row < kFlashPartCount; ++row) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    const FlashCommand& readId = FlashPartTable[row][kSlotReadId];
    EXPECT_EQ(reader.sent[row].spiOpcode, readId.opcode);
    EXPECT_EQ(reader.sent[row].commandByteCount, readId.commandLength);
    EXPECT_EQ(reader.sent[row].statedLength, readId.dataCount);
  }
  ExpectMutexTakenOnceAndReleased();
}

TEST_F(IdentifyFlashPartTest, RefusedMutexSendsNothingAndChangesNothing) {
  mutex.refuse = true;
  record.flashPart = &FlashPartTable[3];
  record.flashId = 3;
  reader.replies[kJedecId] = {std::vector<uint8_t>{0xEF, 0x40, 0x18}};

  EXPECT_EQ(Identify(), 0);
  EXPECT_TRUE(reader.sent.empty());
  EXPECT_EQ(mutex.releases, 0);
  ExpectChosen(3);
}

TEST_F(IdentifyFlashPartTest, RecordWithoutDiskOrMutexSendsNothing) {
  reader.replies[kJedecId] = {std::vector<uint8_t>{0xEF, 0x40, 0x18}};
  record.flashPart = &FlashPartTable[3];
  record.flashId = 3;

  DeviceRecord withoutDisk = record;
  withoutDisk.diskPath.fill(0);
  EXPECT_EQ(IdentifyFlashPart(channel, withoutDisk), 0);
  EXPECT_EQ(withoutDisk.flashPart, &FlashPartTable[3]);
  EXPECT_EQ(withoutDisk.flashId, 3u);
  EXPECT_EQ(mutex.waits, 0);

  DeviceRecord withoutMutex = record;
  withoutMutex.commandMutex = nullptr;
  EXPECT_EQ(IdentifyFlashPart(channel, withoutMutex), 0);
  EXPECT_EQ(withoutMutex.flashPart, &FlashPartTable[3]);

  EXPECT_TRUE(reader.sent.empty());
}

}  // namespace
}  // namespace kq
