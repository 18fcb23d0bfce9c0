#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/vendor_command_blocks.h"
#include "device/vendor_commands.h"
#include "emulator/reader_factory.h"
#include "vm/gadget/bulk_only_reader.h"

namespace kq::gadget {
namespace {

using Bytes = std::vector<uint8_t>;

CommandBlockWrapper Wrapper(const CommandBlock& block, uint32_t dataLength, bool dataIn) {
  CommandBlockWrapper wrapper;
  wrapper.tag = 77;
  wrapper.dataLength = dataLength;
  wrapper.dataIn = dataIn;
  wrapper.cdbLength = block.length;
  std::copy_n(block.bytes.begin(), block.length, wrapper.cdb.begin());
  return wrapper;
}

CommandBlock Spi(uint8_t opcode, std::initializer_list<uint8_t> spi, uint32_t length) {
  return SpiCommandBlock(opcode, std::data(spi), static_cast<uint8_t>(spi.size()), length);
}

CommandBlock Standard(std::initializer_list<uint8_t> cdb) {
  CommandBlock block;
  std::copy(cdb.begin(), cdb.end(), block.bytes.begin());
  block.length = static_cast<uint8_t>(cdb.size());
  return block;
}

uint8_t CswCode(const CommandReply& reply) {
  return (*reply.status)[12];
}
uint32_t Residue(const CommandReply& reply) {
  const auto& s = *reply.status;
  return s[8] | s[9] << 8 | s[10] << 16 | uint32_t{s[11]} << 24;
}

class BulkOnlyReaderTest : public ::testing::Test {
 protected:
  BulkOnlyReaderTest()
      : controller_(MakeFlashReader(clock_, FlashReaderSetup{.row = 61})),
        disk_(0, "Quintrel", "SD Card Reader"),
        reader_(*controller_, disk_) {
    controller_->AttachTrace(&trace_, 0);
  }

  CommandReply Send(const CommandBlock& block, uint32_t length, bool dataIn, const Bytes& out = {},
                    double realMs = 0) {
    return reader_.Execute(Wrapper(block, length, dataIn), out, realMs);
  }

  VirtualClock clock_;
  CommandTrace trace_;
  std::unique_ptr<ReaderController> controller_;
  CardReaderDisk disk_;
  BulkOnlyReader reader_;
};

TEST_F(BulkOnlyReaderTest, HandsVendorCommandsToTheController) {
  const CommandReply reply = Send(IdentifyCommandBlock(), 20, true);
  ASSERT_TRUE(reply.status);
  EXPECT_EQ(CswCode(reply), 0);
  EXPECT_EQ((*reply.status)[4], 77);  // the wrapper's tag comes back
  ASSERT_EQ(reply.dataIn.size(), 20u);
  EXPECT_EQ(reply.dataIn[11], 1);  // chip type
  EXPECT_EQ(reader_.VendorCommands(), 1u);
  EXPECT_EQ(trace_.Size(), 1u);
}

TEST_F(BulkOnlyReaderTest, ARefusedVendorCommandFailsAndLeavesItsSense) {
  CommandBlock wrongVendor = IdentifyCommandBlock();
  wrongVendor.bytes[7] = 0x1E;
  const CommandReply reply = Send(wrongVendor, 20, true);
  EXPECT_EQ(CswCode(reply), 1);
  EXPECT_EQ(reply.dataIn.size(), 20u);  // the host still gets its data phase
  EXPECT_EQ(Residue(reply), 20u);
  const CommandReply sense = Send(Standard({0x03, 0, 0, 0, 18, 0}), 18, true);
  EXPECT_EQ(sense.dataIn[2], kInvalidFieldInCdb.key);
  EXPECT_EQ(sense.dataIn[12], kInvalidFieldInCdb.asc);
}

TEST_F(BulkOnlyReaderTest, StandardCommandsStayWithTheDiskAndOutOfTheTrace) {
  const CommandReply reply = Send(Standard({0x12, 0, 0, 0, 36, 0}), 96, true);
  EXPECT_EQ(CswCode(reply), 0);
  EXPECT_EQ(reply.dataIn.size(), 96u);  // padded to what the host asked for
  EXPECT_EQ(Residue(reply), 60u);
  EXPECT_EQ(trace_.Size(), 0u);
  EXPECT_EQ(reader_.VendorCommands(), 0u);
}

TEST_F(BulkOnlyReaderTest, AReaderThatStopsAnsweringSendsNothing) {
  controller_->AddCommandFault({std::nullopt, 1, 100, FaultEffect::kNoAnswer});
  EXPECT_TRUE(Send(IdentifyCommandBlock(), 20, true).status);
  const CommandReply silent = Send(IdentifyCommandBlock(), 20, true);
  EXPECT_FALSE(silent.status);
  EXPECT_TRUE(silent.dataIn.empty());
}

TEST_F(BulkOnlyReaderTest, TheRestartIsReportedAfterItsStatus) {
  const CommandReply reply = Send(ResetCommandBlock(), 0, false);
  EXPECT_EQ(CswCode(reply), 0);
  EXPECT_TRUE(reply.restart);
  EXPECT_FALSE(Send(IdentifyCommandBlock(), 20, true).restart);
}

// Only the real time from a status read that found the flash busy to the next command moves the
// virtual clock beyond the commands' own latencies.
TEST_F(BulkOnlyReaderTest, CarriesThePauseAfterABusyPollIntoTheClock) {
  controller_->Flash()->SetProtectionBits(0);
  const Bytes page(256, 0x5A);
  Send(Spi(kOpSpiCommandOut, {0x02, 0, 0, 0}, 256), 256, false, page, 1000);
  const double beforePoll = clock_.NowMs();
  const CommandReply busy = Send(Spi(kOpSpiCommandIn, {0x05}, 2), 2, true, {}, 1003);
  EXPECT_EQ(busy.dataIn[0] & 1, 1);
  EXPECT_LT(clock_.NowMs() - beforePoll, 1.0);  // the gap after the program does not count
  const double beforeSecondPoll = clock_.NowMs();
  const CommandReply ready = Send(Spi(kOpSpiCommandIn, {0x05}, 2), 2, true, {}, 1005.5);
  EXPECT_NEAR(clock_.NowMs() - beforeSecondPoll, 2.5 + 0.125, 0.01);
  EXPECT_EQ(ready.dataIn[0] & 1, 0);
  const double beforeRead = clock_.NowMs();
  Send(Spi(kOpSpiCommandIn, {0x03, 0, 0, 0}, 256), 256, true, {}, 1500);
  EXPECT_LT(clock_.NowMs() - beforeRead, 1.0);
}

}  // namespace
}  // namespace kq::gadget
