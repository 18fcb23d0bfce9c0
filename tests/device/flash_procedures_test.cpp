#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/busy_poll_schedule.h"
#include "device/flash_operations.h"
#include "flash_bench.h"

namespace kq::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kStatus = "in 05 +2";

std::vector<uint8_t> Pattern(std::size_t length) {
  std::vector<uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
  return bytes;
}

const std::vector<uint8_t> g_data = Pattern(70000);
std::vector<uint8_t> g_destination(70000);

struct Procedure {
  const char* name;
  std::function<int(FlashBench&)> run;
};

const Procedure kProtect{"protect",
                         [](FlashBench& b) { return FlashSetProtection(b.channel, b.record, 1); }};
const Procedure kUnprotect{
    "unprotect", [](FlashBench& b) { return FlashSetProtection(b.channel, b.record, 0); }};
const Procedure kErase{"erase",
                       [](FlashBench& b) { return FlashEraseAndCheck(b.channel, b.record); }};
const Procedure kProgram300{"program 300", [](FlashBench& b) {
                              return FlashProgramRange(b.channel, b.record, 0, g_data.data(), 300);
                            }};
const Procedure kRead300{"read 300", [](FlashBench& b) {
                           return FlashReadRange(b.channel, b.record, 0x10, g_destination.data(),
                                                 300);
                         }};

// ---- Whole runs ----

struct RunCase {
  const char* name;
  FlashPartEntry part;
  Procedure procedure;
  Lines trace;
  std::vector<uint32_t> sleepsUs;
};

// The pause after the first busy poll of a wait with this interval: distinct for each of the
// test part's intervals, so the pauses show which interval each wait used.
uint32_t FirstPauseUs(uint32_t intervalMs) {
  return BusyPollPauseUs(intervalMs, 0);
}

FlashPartEntry WithCommand(FlashPartEntry part, FlashSlot slot, FlashCommand command) {
  part.commands[slot] = command;
  return part;
}

std::vector<RunCase> RunCases() {
  const FlashPartEntry plain = TestPart();
  const FlashPartEntry twoStatusBytes = [] {
    FlashPartEntry part = WithCommand(TestPart(), kSlotWriteStatus, {0x01, 3, 0, 15});
    part.commands[kSlotProtection] = {0, 0, 0x021C, 0x0100};
    return part;
  }();
  return {
      {"protect",
       plain,
       kProtect,
       {"out 06", "out 01 9C", kStatus, kStatus, "out 04"},
       {FirstPauseUs(15)}},
      {"unprotect",
       plain,
       kUnprotect,
       {"out 06", "out 01 80", kStatus, kStatus, "out 04"},
       {FirstPauseUs(15)}},
      {"protect without status write",
       WithCommand(plain, kSlotWriteStatus, {0, 0, 0, 0}),
       kProtect,
       {"out 06", kStatus, "out 04"},
       {}},
      {"protect with enable write status",
       WithCommand(plain, kSlotEnableWriteStatus, {0x50, 1, 0, 0}),
       kProtect,
       {"out 06", "out 50", "out 01 9C", kStatus, kStatus, "out 04"},
       {FirstPauseUs(15)}},
      {"protect with two status bytes",
       twoStatusBytes,
       kProtect,
       {"out 06", "out 01 1C 02", kStatus, kStatus, "out 04"},
       {FirstPauseUs(15)}},
      {"unprotect with two status bytes",
       twoStatusBytes,
       kUnprotect,
       {"out 06", "out 01 00 01", kStatus, kStatus, "out 04"},
       {FirstPauseUs(15)}},
      {"erase",
       plain,
       kErase,
       {"out C7", kStatus, kStatus, "in 03 00 00 00 +256", kStatus, kStatus},
       {FirstPauseUs(250), FirstPauseUs(1)}},
      {"erase of a 32-byte-page part",
       TestPart(32),
       kErase,
       {"out C7", kStatus, kStatus, "in 03 00 00 00 +32", kStatus, kStatus},
       {FirstPauseUs(250), FirstPauseUs(1)}},
      {"program 256 + 44",
       plain,
       kProgram300,
       {"out 02 00 00 00 +256", kStatus, kStatus, "out 02 00 01 00 +44", kStatus, kStatus},
       {FirstPauseUs(3), FirstPauseUs(3)}},
      {"program from inside a page ends pieces at page boundaries",
       plain,
       {"program at 0x80",
        [](FlashBench& b) {
          return FlashProgramRange(b.channel, b.record, 0x80, g_data.data(), 300);
        }},
       {"out 02 00 00 80 +128", kStatus, kStatus, "out 02 00 01 00 +172", kStatus, kStatus},
       {FirstPauseUs(3), FirstPauseUs(3)}},
      {"read 256 + 44",
       plain,
       kRead300,
       {"in 03 00 00 10 +256", kStatus, kStatus, "in 03 00 01 10 +44", kStatus, kStatus},
       {FirstPauseUs(1), FirstPauseUs(1)}},
  };
}

TEST(FlashProcedures, RunTheirStepsInOrderUnderOneHold) {
  for (const RunCase& c : RunCases()) {
    SCOPED_TRACE(c.name);
    FlashBench bench(c.part);
    // The flash stays busy for one poll after every change and every read.
    bench.flash.busyPollsAfter = {{0x01, 1}, {0xC7, 1}, {0x02, 1}, {0x03, 1}};

    EXPECT_EQ(c.procedure.run(bench), 1);
    EXPECT_EQ(bench.Trace(), c.trace);
    EXPECT_EQ(bench.clock.sleepsUs, c.sleepsUs);
    EXPECT_EQ(bench.mutex.waits, 1);
    EXPECT_EQ(bench.mutex.releases, 1);
    for (const SentCommand& sent : bench.transport.sent)
      EXPECT_TRUE(sent.mutexHeld);
  }
}

// ---- Failing steps and their clean-up ----

struct FailureCase {
  const char* name;
  Procedure procedure;
  uint8_t failingOpcode;
  int failFirst;
  int failCount;
  Lines trace;
};

std::vector<FailureCase> FailureCases() {
  const Lines unreadable = Repeat(kStatus, 11);
  return {
      {"protect: write enable", kProtect, 0x06, 1, 1, {"out 06"}},
      {"protect: status write", kProtect, 0x01, 1, 1, {"out 06", "out 01 9C", "out 04"}},
      {"protect: busy wait", kProtect, 0x05, 1, 11,
       Join({{"out 06", "out 01 9C"}, unreadable, {"out 04"}})},
      {"protect: write disable", kProtect, 0x04, 1, 1, {"out 06", "out 01 9C", kStatus, "out 04"}},
      {"erase: chip erase", kErase, 0xC7, 1, 1, {"out C7", "out 04"}},
      {"erase: busy wait after the erase", kErase, 0x05, 1, 11,
       Join({{"out C7"}, unreadable, {"out 04"}})},
      {"erase: read-back", kErase, 0x03, 1, 1, {"out C7", kStatus, "in 03 00 00 00 +256"}},
      {"erase: busy wait after the read-back", kErase, 0x05, 2, 11,
       Join({{"out C7", kStatus, "in 03 00 00 00 +256"}, unreadable, {"out 04"}})},
      {"program: second page",
       kProgram300,
       0x02,
       2,
       1,
       {"out 02 00 00 00 +256", kStatus, "out 02 00 01 00 +44", "out 04"}},
      {"program: busy wait", kProgram300, 0x05, 1, 11,
       Join({{"out 02 00 00 00 +256"}, unreadable, {"out 04"}})},
      {"read: first piece", kRead300, 0x03, 1, 1, {"in 03 00 00 10 +256"}},
      {"read: busy wait", kRead300, 0x05, 1, 11, Join({{"in 03 00 00 10 +256"}, unreadable})},
  };
}

TEST(FlashProcedures, FailingStepSendsOnlyItsCleanUpAndReleasesOnce) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    FlashBench bench;
    bench.flash.failingOpcode = c.failingOpcode;
    bench.flash.failFirst = c.failFirst;
    bench.flash.failCount = c.failCount;

    EXPECT_EQ(c.procedure.run(bench), 0);
    EXPECT_EQ(bench.Trace(), c.trace);
    EXPECT_EQ(bench.mutex.waits, 1);
    EXPECT_EQ(bench.mutex.releases, 1);
  }
}

TEST(FlashProcedures, EraseFailsOnOneByteThatIsNotBlankWithoutWriteDisable) {
  FlashBench bench;
  bench.flash.memory.assign(256, 0xFF);
  bench.flash.memory[200] = 0xFE;

  EXPECT_EQ(FlashEraseAndCheck(bench.channel, bench.record), 0);
  EXPECT_EQ(bench.Trace(), Lines({"out C7", kStatus, "in 03 00 00 00 +256", kStatus}));
  EXPECT_EQ(bench.mutex.releases, 1);
}

TEST(FlashProcedures, EraseChecksOnlyTheFirstPiece) {
  FlashBench bench(TestPart(32));
  bench.flash.memory.assign(64, 0xFF);
  bench.flash.memory[32] = 0x00;
  EXPECT_EQ(FlashEraseAndCheck(bench.channel, bench.record), 1);
}

TEST(FlashProcedures, ProgramOfTheWholeImageSendsOnePageProgramPerPiece) {
  const uint32_t imageLength = 67584;
  for (const auto& [pageSize, pages] : {std::pair{256u, 264u}, {128u, 528u}, {32u, 2112u}}) {
    SCOPED_TRACE(pageSize);
    FlashBench bench(TestPart(pageSize));
    ASSERT_EQ(FlashProgramRange(bench.channel, bench.record, 0, g_data.data(), imageLength), 1);

    const std::vector<SentCommand>& sent = bench.transport.sent;
    ASSERT_EQ(sent.size(), 2 * pages);
    for (uint32_t page = 0; page < pages; ++page) {
      const SentCommand& program = sent[2 * page];
      ASSERT_EQ(program.spiOpcode(), 0x02);
      const uint32_t address =
          (uint32_t{program.cdb[9]} << 16) | (program.cdb[10] << 8) | program.cdb[11];
      ASSERT_EQ(address, page * pageSize);
      ASSERT_EQ(program.dataOut, std::vector<uint8_t>(g_data.begin() + address,
                                                      g_data.begin() + address + pageSize));
      ASSERT_EQ(sent[2 * page + 1].spiOpcode(), 0x05);
    }
  }
}

TEST(FlashProcedures, ReadRangePlacesEveryPiece) {
  FlashBench bench;
  bench.flash.memory = Pattern(1024);
  std::vector<uint8_t> destination(301, 0xAA);

  ASSERT_EQ(FlashReadRange(bench.channel, bench.record, 0x10, destination.data(), 300), 1);
  EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + 300,
                         bench.flash.memory.begin() + 0x10));
  EXPECT_EQ(destination[300], 0xAA);
}

TEST(FlashProcedures, ZeroLengthRangesHoldTheMutexAndSucceed) {
  FlashBench bench;
  EXPECT_EQ(FlashReadRange(bench.channel, bench.record, 0, g_destination.data(), 0), 1);
  EXPECT_EQ(FlashProgramRange(bench.channel, bench.record, 0, g_data.data(), 0), 1);
  EXPECT_TRUE(bench.transport.sent.empty());
  EXPECT_EQ(bench.mutex.waits, 2);
  EXPECT_EQ(bench.mutex.releases, 2);
}

TEST(FlashProcedures, MutexHeldElsewhereSendsNothingAndReleasesNothing) {
  for (const Procedure& p : {kProtect, kErase, kProgram300, kRead300}) {
    SCOPED_TRACE(p.name);
    FlashBench bench;
    bench.mutex.refuse = true;
    EXPECT_EQ(p.run(bench), 0);
    EXPECT_TRUE(bench.transport.sent.empty());
    EXPECT_EQ(bench.mutex.releases, 0);
  }
}

TEST(FlashProcedures, RecordWithoutDiskOrPartIsRefusedBeforeTheMutex) {
  for (const Procedure& p : {kProtect, kErase, kProgram300, kRead300}) {
    SCOPED_TRACE(p.name);
    FlashBench noPart;
    noPart.record.flashPart = nullptr;
    EXPECT_EQ(p.run(noPart), 0);
    FlashBench noDisk;
    noDisk.record.diskPath = {};
    EXPECT_EQ(p.run(noDisk), 0);
    EXPECT_EQ(noPart.mutex.waits + noDisk.mutex.waits, 0);
    EXPECT_TRUE(noPart.transport.sent.empty());
  }
}

TEST(FlashProcedures, RangesThatCannotBeMovedWholeAreRefusedBeforeTheMutex) {
  FlashBench bench;
  // Three address bytes end at 16 MiB; the last pieces would wrap onto the start of the flash.
  EXPECT_EQ(FlashProgramRange(bench.channel, bench.record, 0xFFFF00, g_data.data(), 512), 0);
  EXPECT_EQ(FlashReadRange(bench.channel, bench.record, 0xFFFFFFFF, g_destination.data(), 1), 0);
  EXPECT_EQ(FlashProgramRange(bench.channel, bench.record, 0, nullptr, 16), 0);
  EXPECT_EQ(FlashReadRange(bench.channel, bench.record, 0, nullptr, 16), 0);
  FlashBench noPages(TestPart(0));
  EXPECT_EQ(FlashProgramRange(noPages.channel, noPages.record, 0, g_data.data(), 16), 0);
  EXPECT_EQ(FlashReadRange(noPages.channel, noPages.record, 0, g_destination.data(), 16), 0);
  EXPECT_EQ(FlashEraseAndCheck(noPages.channel, noPages.record), 0);
  EXPECT_EQ(bench.mutex.waits + noPages.mutex.waits, 0);
  EXPECT_TRUE(bench.transport.sent.empty());
  EXPECT_TRUE(noPages.transport.sent.empty());
}

}  // namespace
}  // namespace kq::test
