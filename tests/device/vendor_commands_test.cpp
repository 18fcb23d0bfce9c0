#include "device/vendor_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "device_fakes.h"

namespace kq::test {
namespace {

std::vector<uint8_t> Bytes(std::size_t count, uint8_t value) {
  return std::vector<uint8_t>(count, value);
}

// ---- Command blocks, byte for byte ----

struct BlockCase {
  const char* name;
  std::function<int(DeviceBench&)> run;
  std::size_t commandIndex;  // which sent command carries the block
  std::string cdb;           // CdbLength bytes
  uint8_t dataIn;
  uint32_t transferLength;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CommandBlocks, AreSentExactly) {
  const BlockCase& c = GetParam();
  DeviceBench bench;
  ASSERT_EQ(c.run(bench), 1);
  ASSERT_GT(bench.transport.sent.size(), c.commandIndex);
  const SentCommand& sent = bench.transport.sent[c.commandIndex];
  EXPECT_EQ(Hex(sent.cdb), c.cdb);
  EXPECT_EQ(sent.dataIn, c.dataIn);
  EXPECT_EQ(sent.transferLength, c.transferLength);
}

uint8_t g_destination[512];
const uint8_t g_source[512] = {};

INSTANTIATE_TEST_SUITE_P(
    AllSix, CommandBlocks,
    ::testing::Values(
        BlockCase{"identify",
                  [](DeviceBench& b) {
                    IdentifyReply reply{};
                    return IdentifyController(b.channel, b.record, &reply);
                  },
                  0, "D0 00 00 00 4D 50 E6 1D 00 00 00 00 00 00 00 00", 1, 20},
        BlockCase{"reset", [](DeviceBench& b) { return ResetController(b.channel, b.record); }, 1,
                  "E2 52 53 54 43 E2 E6 1D", 0, 0},
        BlockCase{"read sectors",
                  [](DeviceBench& b) {
                    return ReadSectors(b.channel, b.record, 10 * 512, g_destination, 512);
                  },
                  0, "E5 00 00 00 00 0A 00 00 01", 1, 512},
        BlockCase{"write sectors",
                  [](DeviceBench& b) {
                    std::vector<uint8_t> data(32768);
                    return WriteSectors(b.channel, b.record, uint64_t{0x12345678} * 512,
                                        data.data(), 32768);
                  },
                  0, "E6 00 12 34 56 78 00 00 40", 0, 32768},
        BlockCase{"spi out with data",
                  [](DeviceBench& b) {
                    const uint8_t command[] = {0x02, 0x12, 0x34, 0x56};
                    return SpiCommandOut(b.channel, b.record, command, 4, g_source, 256);
                  },
                  0, "E7 04 00 00 01 00 E6 1D 02 12 34 56 00 00 00 00", 0, 256},
        BlockCase{"spi out without data",
                  [](DeviceBench& b) {
                    const uint8_t command[] = {0x06};
                    return SpiCommandOut(b.channel, b.record, command, 1, nullptr, 0);
                  },
                  0, "E7 01 00 00 00 00 E6 1D 06 00 00 00 00 00 00 00", 0, 0},
        BlockCase{"spi in of one byte travels as two",
                  [](DeviceBench& b) {
                    const uint8_t command[] = {0x05};
                    return SpiCommandIn(b.channel, b.record, command, 1, g_destination, 1);
                  },
                  0, "E8 01 00 00 00 02 E6 1D 05 00 00 00 00 00 00 00", 1, 2},
        BlockCase{"spi in with eight command bytes",
                  [](DeviceBench& b) {
                    const uint8_t command[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
                    return SpiCommandIn(b.channel, b.record, command, 8, g_destination, 300);
                  },
                  0, "E8 08 00 00 01 2C E6 1D 11 22 33 44 55 66 77 88", 1, 300}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ')
          ch = '_';
      }
      return name;
    });

// ---- Mutex discipline of the commands that serialise themselves ----

struct LockingCase {
  const char* name;
  std::function<int(DeviceBench&)> run;
  int holds;  // mutex holds of a successful run
};

std::vector<LockingCase> LockingCommands() {
  static std::vector<uint8_t> buffer(70000);
  return {
      {"identify",
       [](DeviceBench& b) {
         IdentifyReply reply{};
         return IdentifyController(b.channel, b.record, &reply);
       },
       1},
      {"reset", [](DeviceBench& b) { return ResetController(b.channel, b.record); }, 2},
      {"read",
       [](DeviceBench& b) { return ReadSectors(b.channel, b.record, 0, buffer.data(), 70000); }, 1},
      {"write",
       [](DeviceBench& b) { return WriteSectors(b.channel, b.record, 0, buffer.data(), 70000); },
       1},
  };
}

TEST(VendorCommandLocking, EveryCommandIsSentUnderOneHoldReleasedOnce) {
  for (const LockingCase& c : LockingCommands()) {
    SCOPED_TRACE(c.name);
    DeviceBench bench;
    EXPECT_EQ(c.run(bench), 1);
    EXPECT_EQ(bench.mutex.waits, c.holds);
    EXPECT_EQ(bench.mutex.releases, c.holds);
    EXPECT_EQ(bench.mutex.maxDepth, 1);  // never taken twice on one path
    EXPECT_EQ(bench.mutex.lastTimeoutMs, 5000u);
    for (const SentCommand& sent : bench.transport.sent)
      EXPECT_TRUE(sent.mutexHeld);
  }
}

TEST(VendorCommandLocking, MutexHeldElsewhereSendsNothingAndReleasesNothing) {
  for (const LockingCase& c : LockingCommands()) {
    SCOPED_TRACE(c.name);
    DeviceBench bench;
    bench.mutex.refuse = true;
    EXPECT_EQ(c.run(bench), 0);
    EXPECT_TRUE(bench.transport.sent.empty());
    EXPECT_EQ(bench.mutex.waits, 1);
    EXPECT_EQ(bench.mutex.releases, 0);
  }
}

TEST(VendorCommandLocking, RecordWithoutMutexSendsNothing) {
  for (const LockingCase& c : LockingCommands()) {
    SCOPED_TRACE(c.name);
    DeviceBench bench;
    bench.record.commandMutex = nullptr;
    EXPECT_EQ(c.run(bench), 0);
    EXPECT_TRUE(bench.transport.sent.empty());
  }
}

TEST(VendorCommandLocking, FailedSendStillReleases) {
  for (const LockingCase& c : LockingCommands()) {
    SCOPED_TRACE(c.name);
    DeviceBench bench;
    bench.transport.answer = [](const SentCommand&) { return Answer{true, 2, {}}; };
    EXPECT_EQ(c.run(bench), 0);
    EXPECT_EQ(bench.mutex.waits, bench.mutex.releases);
    EXPECT_EQ(bench.mutex.depth, 0);
  }
}

TEST(VendorCommandLocking, SpiCommandsLeaveTheMutexToTheirCaller) {
  DeviceBench bench;
  const uint8_t command[] = {0x05};
  uint8_t status[2] = {};
  EXPECT_EQ(SpiCommandOut(bench.channel, bench.record, command, 1, nullptr, 0), 1);
  EXPECT_EQ(SpiCommandIn(bench.channel, bench.record, command, 1, status, 1), 1);
  EXPECT_EQ(bench.mutex.waits, 0);
}

// ---- Identify and reset ----

TEST(IdentifyControllerTest, CopiesTheReplyOnSuccess) {
  DeviceBench bench;
  std::vector<uint8_t> reply(20);
  for (std::size_t i = 0; i < reply.size(); ++i)
    reply[i] = static_cast<uint8_t>(0x40 + i);
  bench.transport.script = {{true, 0, reply}};

  IdentifyReply received{};
  ASSERT_EQ(IdentifyController(bench.channel, bench.record, &received), 1);
  EXPECT_EQ(std::vector<uint8_t>(received.bytes.begin(), received.bytes.end()), reply);
  EXPECT_EQ(received.chipType(), 0x4B);
}

TEST(IdentifyControllerTest, FailureLeavesTheReplyAsItWas) {
  for (const Answer& failure :
       {Answer{true, 2, Bytes(20, 0x11)}, Answer{false, 0, Bytes(20, 0x11)}}) {
    DeviceBench bench;
    bench.transport.script = {failure};
    IdentifyReply reply;
    reply.bytes.fill(0xA5);
    EXPECT_EQ(IdentifyController(bench.channel, bench.record, &reply), 0);
    for (uint8_t byte : reply.bytes)
      EXPECT_EQ(byte, 0xA5);
  }
}

TEST(IdentifyControllerTest, RefusesMissingReplyOrDiskWithoutTakingTheMutex) {
  DeviceBench bench;
  EXPECT_EQ(IdentifyController(bench.channel, bench.record, nullptr), 0);
  bench.record.diskPath = {};
  IdentifyReply reply{};
  EXPECT_EQ(IdentifyController(bench.channel, bench.record, &reply), 0);
  EXPECT_EQ(bench.mutex.waits, 0);
  EXPECT_EQ(bench.transport.opens, 0);
}

TEST(ResetControllerTest, SendsNothingWhenIdentifyFails) {
  DeviceBench bench;
  bench.transport.script = {{true, 2, {}}};
  EXPECT_EQ(ResetController(bench.channel, bench.record), 0);
  ASSERT_EQ(bench.transport.sent.size(), 1u);
  EXPECT_EQ(bench.transport.sent[0].opcode(), kOpIdentifyController);
  EXPECT_EQ(bench.mutex.waits, 1);
  EXPECT_EQ(bench.mutex.releases, 1);
}

TEST(ResetControllerTest, ReportsTheRestartCommandsOwnResult) {
  DeviceBench bench;
  bench.transport.script = {{true, 0, {}}, {true, 2, {}}};
  EXPECT_EQ(ResetController(bench.channel, bench.record), 0);
  ASSERT_EQ(bench.transport.sent.size(), 2u);
  EXPECT_EQ(bench.transport.sent[1].opcode(), kOpResetController);
}

// ---- Sector transfers ----

struct Piece {
  uint32_t sector;
  uint32_t bytes;
};

struct SectorCase {
  uint64_t address;
  uint32_t length;
  std::vector<Piece> pieces;
};

std::vector<SectorCase> SectorCases() {
  const uint64_t four_GiB = uint64_t{1} << 32;
  return {
      {0, 32768, {{0, 32768}}},
      {0, 32769, {{0, 32768}, {64, 1}}},
      {0, 100000, {{0, 32768}, {64, 32768}, {128, 32768}, {192, 1696}}},
      {four_GiB, 512, {{8388608, 512}}},
      {four_GiB + 512, 40000, {{8388609, 32768}, {8388673, 7232}}},
      {(four_GiB - 1) * 512, 512, {{0xFFFFFFFF, 512}}},
  };
}

void ExpectPieces(const SectorCase& c, const std::vector<SentCommand>& sent, bool read) {
  ASSERT_EQ(sent.size(), c.pieces.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t>& cdb = sent[i].cdb;
    ASSERT_EQ(cdb.size(), 9u);
    EXPECT_EQ(cdb[0], read ? kOpReadSectors : kOpWriteSectors);
    const uint32_t sector = (uint32_t{cdb[2]} << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5];
    EXPECT_EQ(sector, c.pieces[i].sector);
    EXPECT_EQ((cdb[7] << 8) | cdb[8], c.pieces[i].bytes / 512);  // whole sectors only
    const uint32_t transfer = read && c.pieces[i].bytes == 1 ? 2 : c.pieces[i].bytes;
    EXPECT_EQ(sent[i].transferLength, transfer);
  }
}

TEST(SectorTransferTest, CutsRangesInto32KiBPieces) {
  for (const SectorCase& c : SectorCases()) {
    SCOPED_TRACE(testing::Message() << "address " << c.address << " length " << c.length);
    std::vector<uint8_t> buffer(c.length);
    DeviceBench reading;
    EXPECT_EQ(ReadSectors(reading.channel, reading.record, c.address, buffer.data(), c.length), 1);
    ExpectPieces(c, reading.transport.sent, true);
    DeviceBench writing;
    EXPECT_EQ(WriteSectors(writing.channel, writing.record, c.address, buffer.data(), c.length), 1);
    ExpectPieces(c, writing.transport.sent, false);
    EXPECT_EQ(reading.mutex.waits + writing.mutex.waits, 2);
  }
}

TEST(SectorTransferTest, ZeroLengthTakesTheMutexAndFails) {
  DeviceBench bench;
  uint8_t buffer[1] = {};
  EXPECT_EQ(ReadSectors(bench.channel, bench.record, 0, buffer, 0), 0);
  EXPECT_EQ(WriteSectors(bench.channel, bench.record, 0, buffer, 0), 0);
  EXPECT_TRUE(bench.transport.sent.empty());
  EXPECT_EQ(bench.mutex.waits, 2);
  EXPECT_EQ(bench.mutex.releases, 2);
}

TEST(SectorTransferTest, RefusesRangesThatCannotBeSentWhole) {
  const uint64_t beyondSectorNumbers = (uint64_t{1} << 32) * 512;
  DeviceBench bench;
  std::vector<uint8_t> buffer(1024);
  // Sector numbers beyond 32 bits would wrap onto the first sectors.
  EXPECT_EQ(WriteSectors(bench.channel, bench.record, beyondSectorNumbers, buffer.data(), 512), 0);
  EXPECT_EQ(
      WriteSectors(bench.channel, bench.record, beyondSectorNumbers - 512, buffer.data(), 1024), 0);
  EXPECT_EQ(ReadSectors(bench.channel, bench.record, UINT64_MAX - 100, buffer.data(), 512), 0);
  EXPECT_EQ(ReadSectors(bench.channel, bench.record, 0, nullptr, 512), 0);
  EXPECT_EQ(WriteSectors(bench.channel, bench.record, 0, nullptr, 512), 0);
  bench.record.diskPath = {};
  EXPECT_EQ(ReadSectors(bench.channel, bench.record, 0, buffer.data(), 512), 0);
  EXPECT_TRUE(bench.transport.sent.empty());
  EXPECT_EQ(bench.mutex.waits, 0);
}

TEST(SectorTransferTest, ReadFillsTheBufferPieceByPieceAndCopiesOneByteOfALoneByte) {
  DeviceBench bench;
  int piece = 0;
  bench.transport.answer = [&](const SentCommand& sent) {
    return Answer{true, 0, Bytes(sent.transferLength, static_cast<uint8_t>(++piece))};
  };
  std::vector<uint8_t> buffer(32770, 0xAA);

  ASSERT_EQ(ReadSectors(bench.channel, bench.record, 0, buffer.data(), 32769), 1);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[32767], 1);
  EXPECT_EQ(buffer[32768], 2);
  EXPECT_EQ(buffer[32769], 0xAA);  // the second byte of the two-byte transfer stays out
}

TEST(SectorTransferTest, FailedPieceEndsTheReadAndLeavesTheRestUntouched) {
  DeviceBench bench;
  bench.transport.script = {
      {true, 0, Bytes(32768, 0x01)}, {true, 2, Bytes(32768, 0x02)}, {true, 0, Bytes(32768, 0x03)}};
  std::vector<uint8_t> buffer(70000, 0xAA);

  EXPECT_EQ(ReadSectors(bench.channel, bench.record, 0, buffer.data(), 70000), 0);
  EXPECT_EQ(bench.transport.sent.size(), 2u);
  EXPECT_EQ(buffer[32767], 0x01);
  EXPECT_EQ(buffer[32768], 0xAA);
  EXPECT_EQ(buffer[69999], 0xAA);
  EXPECT_EQ(bench.mutex.releases, 1);
}

TEST(SectorTransferTest, WriteSendsStraightFromTheCallersBuffer) {
  DeviceBench bench;
  std::vector<uint8_t> buffer(40000);
  for (std::size_t i = 0; i < buffer.size(); ++i)
    buffer[i] = static_cast<uint8_t>(i * 7);

  ASSERT_EQ(WriteSectors(bench.channel, bench.record, 0, buffer.data(), 40000), 1);
  ASSERT_EQ(bench.transport.sent.size(), 2u);
  EXPECT_EQ(bench.transport.sent[0].dataBuffer, buffer.data());
  EXPECT_EQ(bench.transport.sent[1].dataBuffer, buffer.data() + 32768);
  EXPECT_EQ(bench.transport.sent[1].dataOut,
            std::vector<uint8_t>(buffer.begin() + 32768, buffer.end()));
}

// ---- SPI commands ----

TEST(SpiCommandInTest, OneByteReadReturnsExactlyOneByte) {
  DeviceBench bench;
  bench.transport.script = {{true, 0, {0x5C, 0x77}}};
  const uint8_t command[] = {0x05};
  uint8_t destination[2] = {0xAA, 0xAA};

  ASSERT_EQ(SpiCommandIn(bench.channel, bench.record, command, 1, destination, 1), 1);
  EXPECT_EQ(destination[0], 0x5C);
  EXPECT_EQ(destination[1], 0xAA);
}

TEST(SpiCommandInTest, FailureLeavesTheDestinationUntouched) {
  for (const Answer& failure : {Answer{true, 2, {1, 2, 3}}, Answer{false, 1, {1, 2, 3}}}) {
    DeviceBench bench;
    bench.transport.script = {failure};
    const uint8_t command[] = {0x9F};
    uint8_t destination[3] = {0xAA, 0xAA, 0xAA};
    EXPECT_EQ(SpiCommandIn(bench.channel, bench.record, command, 1, destination, 3), 0);
    EXPECT_EQ(destination[0], 0xAA);
    EXPECT_EQ(destination[2], 0xAA);
  }
}

TEST(SpiCommandTest, RefusesBlocksItCannotBuildFaithfully) {
  DeviceBench bench;
  const uint8_t command[9] = {0x02, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> data(70000);
  const CommandChannel& ch = bench.channel;
  const DeviceRecord& r = bench.record;

  EXPECT_EQ(SpiCommandOut(ch, r, command, 9, data.data(), 4), 0);  // no room for 9 bytes
  EXPECT_EQ(SpiCommandOut(ch, r, command, 0, data.data(), 4), 0);  // data would act as opcode
  EXPECT_EQ(SpiCommandOut(ch, r, nullptr, 1, nullptr, 0), 0);
  EXPECT_EQ(SpiCommandOut(ch, r, command, 4, nullptr, 4), 0);          // length without data
  EXPECT_EQ(SpiCommandOut(ch, r, command, 4, data.data(), 65536), 0);  // beyond 16 bits
  EXPECT_EQ(SpiCommandIn(ch, r, command, 9, data.data(), 4), 0);
  EXPECT_EQ(SpiCommandIn(ch, r, command, 1, nullptr, 4), 0);
  EXPECT_EQ(SpiCommandIn(ch, r, nullptr, 1, data.data(), 4), 0);
  EXPECT_EQ(SpiCommandIn(ch, r, command, 4, data.data(), 65536), 0);
  EXPECT_TRUE(bench.transport.sent.empty());
}

}  // namespace
}  // namespace kq::test
