#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/gadget/card_reader_disk.h"

namespace kq::gadget {
namespace {

using Bytes = std::vector<uint8_t>;

struct Exchange {
  DiskAnswer answer;
  Bytes data;
};

Exchange Send(CardReaderDisk& disk, const Bytes& cdb, std::size_t dataLength = 0) {
  Exchange run;
  run.data.assign(dataLength, 0xAA);
  run.answer = disk.Execute(cdb, run.data);
  return run;
}

SenseCode SenseAfter(CardReaderDisk& disk) {
  const Exchange run = Send(disk, {0x03, 0, 0, 0, 18, 0}, 18);
  EXPECT_EQ(run.answer.status, 0);
  EXPECT_EQ(run.data[0], 0x70);
  return {run.data[2], run.data[12], run.data[13]};
}

bool operator==(SenseCode a, SenseCode b) {
  return a.key == b.key && a.asc == b.asc && a.ascq == b.ascq;
}

TEST(CardReaderDisk, IntroducesItselfAsARemovableDisk) {
  CardReaderDisk disk(0, "Quintrel", "SD Card Reader");
  const Exchange run = Send(disk, {0x12, 0, 0, 0, 36, 0}, 64);
  EXPECT_EQ(run.answer.status, 0);
  EXPECT_EQ(run.answer.dataLength, 36u);
  EXPECT_EQ(run.data[0], 0x00);
  EXPECT_EQ(run.data[1], 0x80);
  EXPECT_EQ(std::string(run.data.begin() + 8, run.data.begin() + 16), "Quintrel");
  EXPECT_EQ(std::string(run.data.begin() + 16, run.data.begin() + 32), "SD Card Reader  ");
  // The allocation length cuts the answer.
  EXPECT_EQ(Send(disk, {0x12, 0, 0, 0, 5, 0}, 64).answer.dataLength, 5u);
}

// Each command against an empty slot and a slot with a card of 2,048 blocks: its status, the
// sense it leaves, and how many bytes it answers.
TEST(CardReaderDisk, AnswersWithAndWithoutACard) {
  struct Case {
    const char* what;
    Bytes cdb;
    uint32_t cardBlocks;
    uint8_t status;
    SenseCode sense;
    uint32_t length;
  };
  const Case cases[] = {
      {"test unit ready, no card", {0x00, 0, 0, 0, 0, 0}, 0, 2, kMediumNotPresent, 0},
      {"test unit ready, card", {0x00, 0, 0, 0, 0, 0}, 2048, 0, kNoSense, 0},
      {"read capacity, no card", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 2, kMediumNotPresent, 0},
      {"read capacity, card", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2048, 0, kNoSense, 8},
      {"read, no card", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 2, kMediumNotPresent, 0},
      {"read of the last block", {0x28, 0, 0, 0, 7, 0xFF, 0, 0, 1, 0}, 2048, 0, kNoSense, 512},
      {"read past the end", {0x28, 0, 0, 0, 7, 0xFF, 0, 0, 2, 0}, 2048, 2, kLbaOutOfRange, 0},
      {"write to the card", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048, 2, kWriteProtected, 0},
      {"mode sense(6), all pages", {0x1A, 0, 0x3F, 0, 192, 0}, 0, 0, kNoSense, 4},
      {"mode sense(10), all pages", {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 192, 0}, 2048, 0, kNoSense, 8},
      {"mode sense(6), caching page", {0x1A, 0, 0x08, 0, 192, 0}, 2048, 2, kInvalidFieldInCdb, 0},
      {"prevent medium removal", {0x1E, 0, 0, 0, 1, 0}, 0, 0, kNoSense, 0},
      {"synchronize cache", {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2048, 0, kNoSense, 0},
      {"inquiry for vital product data", {0x12, 1, 0x80, 0, 36, 0}, 0, 2, kInvalidFieldInCdb, 0},
      {"an opcode the reader does not know",
       {0x4A, 0, 0, 0, 0, 0, 0, 0, 8, 0},
       2048,
       2,
       kInvalidOpcode,
       0},
  };
  for (const Case& c : cases) {
    CardReaderDisk disk(c.cardBlocks, "Quintrel", "SD Card Reader");
    const Exchange run = Send(disk, c.cdb, 512);
    EXPECT_EQ(run.answer.status, c.status) << c.what;
    EXPECT_EQ(run.answer.dataLength, c.length) << c.what;
    EXPECT_TRUE(SenseAfter(disk) == c.sense) << c.what;
    EXPECT_TRUE(SenseAfter(disk) == kNoSense) << c.what << ": REQUEST SENSE clears the sense";
  }
}

TEST(CardReaderDisk, ReportsTheCardSizeAndWriteProtection) {
  CardReaderDisk disk(2048, "Quintrel", "SD Card Reader");
  const Exchange capacity = Send(disk, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  EXPECT_EQ(capacity.data, (Bytes{0, 0, 0x07, 0xFF, 0, 0, 0x02, 0x00}));
  const Exchange mode = Send(disk, {0x1A, 0, 0x3F, 0, 4, 0}, 4);
  EXPECT_EQ(mode.data[2] & 0x80, 0x80);
}

}  // namespace
}  // namespace kq::gadget
