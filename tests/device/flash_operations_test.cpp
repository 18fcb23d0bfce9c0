#include "device/flash_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flash_bench.h"

namespace kq::test {
namespace {

using Lines = std::vector<std::string>;

struct SingleOperation {
  const char* name;
  FlashSlot slot;  // the descriptor the operation needs
  std::function<int(FlashBench&)> run;
  Lines trace;
};

uint8_t g_buffer[512];

std::vector<SingleOperation> SingleOperations() {
  return {
      {"read id",
       kSlotReadId,
       [](FlashBench& b) { return FlashReadId(b.channel, b.record, g_buffer); },
       {"in 9F +3"}},
      {"write enable",
       kSlotWriteEnable,
       [](FlashBench& b) { return FlashSetWriteEnable(b.channel, b.record, 1); },
       {"out 06"}},
      {"write disable",
       kSlotWriteDisable,
       [](FlashBench& b) { return FlashSetWriteEnable(b.channel, b.record, 0); },
       {"out 04"}},
      {"write status",
       kSlotWriteStatus,
       [](FlashBench& b) {
         const uint8_t status[] = {0x5C};
         return FlashWriteStatus(b.channel, b.record, status);
       },
       {"out 01 5C"}},
      {"read status",
       kSlotReadStatus,
       [](FlashBench& b) { return FlashReadStatus(b.channel, b.record, g_buffer); },
       {"in 05 +2"}},
      {"chip erase",
       kSlotChipErase,
       [](FlashBench& b) { return FlashChipErase(b.channel, b.record); },
       {"out C7"}},
      {"page program",
       kSlotPageProgram,
       [](FlashBench& b) { return FlashPageProgram(b.channel, b.record, 0x123400, g_buffer, 16); },
       {"out 02 12 34 00 +16"}},
      {"read data",
       kSlotRead,
       [](FlashBench& b) { return FlashReadData(b.channel, b.record, 0xABCDEF, g_buffer, 8); },
       {"in 03 AB CD EF +8"}},
  };
}

TEST(FlashSingleOperations, SendOneTransactionBuiltFromThePart) {
  for (const SingleOperation& op : SingleOperations()) {
    SCOPED_TRACE(op.name);
    FlashBench bench;
    EXPECT_EQ(op.run(bench), 1);
    EXPECT_EQ(bench.Trace(), op.trace);
    EXPECT_EQ(bench.mutex.waits, 0);  // the caller holds the mutex
  }
}

TEST(FlashSingleOperations, WithoutAPartSendNothing) {
  for (const SingleOperation& op : SingleOperations()) {
    SCOPED_TRACE(op.name);
    FlashBench bench;
    bench.record.flashPart = nullptr;
    EXPECT_EQ(op.run(bench), 0);
    EXPECT_TRUE(bench.transport.sent.empty());
  }
  FlashBench bench;
  bench.record.flashPart = nullptr;
  EXPECT_EQ(FlashWaitReady(bench.channel, bench.record, 5), 0);
  EXPECT_TRUE(bench.transport.sent.empty());
}

TEST(FlashSingleOperations, MissingCommandFailsWithoutSendingExceptTheStatusWrite) {
  for (const SingleOperation& op : SingleOperations()) {
    SCOPED_TRACE(op.name);
    FlashPartEntry part = TestPart();
    part.commands[op.slot].opcode = 0;
    FlashBench bench(part);
    const bool statusWrite = op.slot == kSlotWriteStatus;
    EXPECT_EQ(op.run(bench), statusWrite ? 1 : 0);
    EXPECT_TRUE(bench.transport.sent.empty());
  }
}

TEST(FlashSingleOperations, WriteEnableNeedsBothLatchCommands) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotWriteDisable].opcode = 0;
  FlashBench bench(part);
  EXPECT_EQ(FlashSetWriteEnable(bench.channel, bench.record, 1), 0);
  EXPECT_TRUE(bench.transport.sent.empty());
}

TEST(FlashSingleOperations, MalformedCommandLengthsAreNotSent) {
  for (uint32_t length : {0u, 6u, 0xFFFFFFFFu}) {
    for (const SingleOperation& op : SingleOperations()) {
      SCOPED_TRACE(testing::Message() << op.name << " length " << length);
      FlashPartEntry part = TestPart();
      part.commands[op.slot].commandLength = length;
      FlashBench bench(part);
      EXPECT_EQ(op.run(bench), 0);
      EXPECT_TRUE(bench.transport.sent.empty());
    }
  }
}

TEST(FlashSingleOperations, OversizedReadCountsStayInsideTheirBuffers) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotReadStatus].dataCount = 6;
  part.commands[kSlotReadId].dataCount = 5;
  FlashBench bench(part);
  uint8_t status[4] = {};
  uint8_t id[4] = {};

  EXPECT_EQ(FlashReadStatus(bench.channel, bench.record, status), 1);
  EXPECT_EQ(FlashReadId(bench.channel, bench.record, id), 0);
  EXPECT_EQ(bench.Trace(), Lines({"in 05 +4"}));
}

TEST(FlashSingleOperations, ReadsDeliverTheFlashBytes) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotReadId] = {0x90, 4, 4, 0};
  FlashBench bench(part);
  bench.flash.memory = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  uint8_t id[4] = {};
  uint8_t data[4] = {};

  ASSERT_EQ(FlashReadId(bench.channel, bench.record, id), 1);
  ASSERT_EQ(FlashReadData(bench.channel, bench.record, 2, data, 3), 1);
  EXPECT_EQ(bench.Trace(), Lines({"in 90 00 00 00 +4", "in 03 00 00 02 +3"}));
  EXPECT_EQ(Hex({id, id + 4}), "C0 C1 C2 C3");
  EXPECT_EQ(Hex({data, data + 4}), "12 13 14 00");
}

TEST(FlashSingleOperations, AddressesOutsideTheFlashOrAcrossAPageAreRefused) {
  FlashBench bench;
  uint8_t data[257] = {};
  EXPECT_EQ(FlashPageProgram(bench.channel, bench.record, 0x1000000, data, 1), 0);
  EXPECT_EQ(FlashReadData(bench.channel, bench.record, 0xFFFFFF, data, 2), 0);
  EXPECT_EQ(FlashPageProgram(bench.channel, bench.record, 0x80, data, 129), 0);
  EXPECT_EQ(FlashPageProgram(bench.channel, bench.record, 0, data, 257), 0);
  EXPECT_TRUE(bench.transport.sent.empty());

  EXPECT_EQ(FlashPageProgram(bench.channel, bench.record, 0xFFFF00, data, 256), 1);
  EXPECT_EQ(FlashReadData(bench.channel, bench.record, 0xFFFFFF, data, 1), 1);
  EXPECT_EQ(bench.Trace(), Lines({"out 02 FF FF 00 +256", "in 03 FF FF FF +2"}));
}

TEST(FlashWriteStatusTest, EnableWriteStatusGoesOutFirstOnItsOwn) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotEnableWriteStatus] = {0x50, 1, 0, 0};
  FlashBench bench(part);
  const uint8_t status[] = {0x5C};

  EXPECT_EQ(FlashWriteStatus(bench.channel, bench.record, status), 1);
  EXPECT_EQ(bench.Trace(), Lines({"out 50", "out 01 5C"}));
}

TEST(FlashWriteStatusTest, FailedEnableWriteStatusStopsTheWrite) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotEnableWriteStatus] = {0x50, 1, 0, 0};
  FlashBench bench(part);
  bench.flash.failingOpcode = 0x50;
  bench.flash.failCount = 1;
  const uint8_t status[] = {0x5C};

  EXPECT_EQ(FlashWriteStatus(bench.channel, bench.record, status), 0);
  EXPECT_EQ(bench.Trace(), Lines({"out 50"}));
}

TEST(FlashWriteStatusTest, ThreeByteWriteCarriesTwoStatusBytes) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotWriteStatus] = {0x01, 3, 0, 15};
  FlashBench bench(part);
  const uint8_t status[] = {0x1C, 0x02};

  EXPECT_EQ(FlashWriteStatus(bench.channel, bench.record, status), 1);
  EXPECT_EQ(bench.Trace(), Lines({"out 01 1C 02"}));
}

// A part whose enable-write-status command has length 0 gets an empty transaction in front of
// the status write, as its table row asks, and the status write still goes out.
TEST(FlashSingleOperations, EmptyEnableWriteStatusIsSentAsAnEmptyTransaction) {
  FlashPartEntry part = TestPart();
  part.commands[kSlotEnableWriteStatus] = {0x50, 0, 0, 0};
  part.commands[kSlotWriteStatus] = {0x01, 2, 0, 10};
  FlashBench bench(part);
  const uint8_t status[2] = {0x1C, 0};

  EXPECT_EQ(FlashWriteStatus(bench.channel, bench.record, status), 1);
  ASSERT_EQ(bench.transport.sent.size(), 2u);
  EXPECT_EQ(bench.transport.sent[0].cdb[1], 0);  // no command bytes
  EXPECT_EQ(bench.transport.sent[1].cdb[8], 0x01);
  EXPECT_EQ(bench.transport.sent[1].cdb[9], 0x1C);
}

}  // namespace
}  // namespace kq::test
