#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "device/flash_part.h"
#include "emulator/storage_image.h"
#include "image/firmware_image.h"
#include "res/string_table.h"
#include "sweep_support.h"

namespace kq::testing {
namespace {

// How the road of a fresh process after the reader returned ended.
constexpr const char* kOfferedAgain = "check offers Update again -> done";
constexpr const char* kUpToDate = "check: up to date";
constexpr const char* kResumed = "check: interrupted -> Update -> done";

struct CutResult {
  MessageId update = 0;
  std::string road;
  std::vector<std::string> problems;
};

bool SameConfigBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a.size() >= kBlockSize && b.size() >= kBlockSize &&
         std::equal(a.begin(), a.begin() + kBlockSize, b.begin());
}

// Where the power goes, counted in commands from the start of the check: once the reader has
// received `command` commands, or, with a seed, while it carries out command number `command`
// (whose operation, or one still running, the cut leaves half done as the seed decides).
struct Cut {
  uint64_t command = 0;
  std::optional<uint64_t> insideWithSeed;
};

// Power goes off as the cut says, and the computer with it: the update's process is gone. The
// reader is plugged in again and the tool started anew, which does what the window does when a
// reader arrives: a check, the report, and the update when it is on offer.
CutResult RunCut(const CleanRun& run, const EmulatedReaderSetup& reader, const Cut& cut) {
  CutResult result;
  ToolOnEmulator tool(reader);
  ReaderController& controller = tool.system->reader(0);
  if (tool.Check() != 0 || tool.Report() != msg::kOldFirmware) {
    result.problems.push_back("the check before the cut failed");
    return result;
  }
  tool.host.EnableUpdate(false);  // as the click does
  if (cut.insideWithSeed)
    controller.CutPowerInsideCommand(cut.command, *cut.insideWithSeed);
  else
    controller.CutPowerAfterCommands(cut.command);
  result.update = tool.Update();
  controller.Replug();

  const auto fresh = tool.FreshProcess();
  const MessageId checked = fresh->Check();
  const MessageId offered = checked == 0 ? fresh->Report() : 0;
  if (offered == msg::kOldFirmware || offered == msg::kInterruptedUpdate) {
    result.road = offered == msg::kOldFirmware ? kOfferedAgain : kResumed;
    if (!fresh->host.UpdateShown())
      result.problems.push_back("Update is not on offer");
    if (const MessageId updated = fresh->Update(); updated != 0)
      result.problems.push_back("the update after replug failed with " + std::to_string(updated));
  } else if (checked == 0) {
    result.road = kUpToDate;
  } else {
    result.road = "check failed with " + std::to_string(checked);
    result.problems.push_back(result.road);
  }
  if (!LiveJournals(*tool.system).empty())
    result.problems.push_back("a journal is left (" + result.road + ")");

  const std::vector<uint8_t> storage = tool.Storage();
  if (!SameConfigBlock(storage, run.storageAfter))
    result.problems.push_back("the reader lost its own configuration block");
  if (storage != run.storageAfter)
    result.problems.push_back("the reader does not hold the write image (" + result.road + ")");
  return result;
}

bool SameBlockButPageCounts(const ConfigBlock& a, const ConfigBlock& b) {
  return std::equal(a.begin(), a.begin() + 10, b.begin()) &&
         std::equal(a.begin() + 14, a.end(), b.begin() + 14);
}

bool WroteAnything(const std::vector<TraceEntry>& trace, std::size_t from) {
  return std::any_of(
      trace.begin() + static_cast<std::ptrdiff_t>(from), trace.end(),
      [](const TraceEntry& entry) { return entry.cdb[0] == 0xE7 && entry.length > 0; });
}

// A checked window whose update loses the reader's power half-way through the write; the reader
// is plugged in again afterwards.
void CutPowerInTheMiddleOfTheWrite(ToolOnEmulator& window, const CleanRun& run) {
  const auto write = std::find_if(run.steps.begin(), run.steps.end(),
                                  [](const StepSpan& s) { return s.name == "update: write"; });
  ASSERT_NE(write, run.steps.end());
  window.system->reader(0).CutPowerAfterCommands((write->first + write->end) / 2);
  EXPECT_EQ(window.Update(), msg::kWriteFailed);
  window.system->reader(0).Replug();
}

// Power lost in the middle of the write: the reader comes back without its signature, and the
// process that ran the update is gone. A fresh process finds the journal of the update, offers
// to finish it, and restores the reader with its own configuration block, not the built-in one.
TEST(PowerCutDuringTheWrite, AFreshProcessFinishesTheUpdateWithTheReadersOwnBlock) {
  const EmulatedReaderSetup reader = OwnReader(1);
  const CleanRun run = RunClean(reader);
  ToolOnEmulator window(reader);
  ASSERT_EQ(window.Check(), 0);
  ASSERT_EQ(window.Report(), msg::kOldFirmware);
  const ConfigBlock readByTheCheck = window.state.deviceImage.config;
  window.host.EnableUpdate(false);
  ASSERT_NO_FATAL_FAILURE(CutPowerInTheMiddleOfTheWrite(window, run));
  const std::vector<uint8_t> afterCut = window.Storage();
  ASSERT_EQ(afterCut[0], 0xFF);
  ASSERT_EQ(afterCut[1], 0xFF);

  const auto fresh = window.FreshProcess();
  EXPECT_EQ(fresh->Check(), 0);
  EXPECT_TRUE(fresh->host.boxes.empty()) << "no \"The chip is new.\"";
  EXPECT_TRUE(SameBlockButPageCounts(fresh->state.deviceImage.config, readByTheCheck));
  EXPECT_EQ(fresh->Report(), msg::kInterruptedUpdate);
  EXPECT_EQ(fresh->host.Status(), *LoadStringFor(kLanguageEnglishUs, msg::kInterruptedUpdate));
  EXPECT_TRUE(fresh->host.UpdateShown());
  EXPECT_EQ(fresh->Update(), 0);
  EXPECT_EQ(fresh->Storage(), run.storageAfter);
  EXPECT_TRUE(LiveJournals(*window.system).empty());
  // What the reader held before is kept as a backup, described with its serial number.
  const std::vector<BackupRecord> backups = window.system->records().backups().List();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].serial, "QUINTRELMP000000042");
  EXPECT_EQ(window.system->records().backups().Check(backups[0]), BackupIntegrity::kIntact);
  EXPECT_EQ(window.system->stateStore().Read(StateFolder::kBackups, backups[0].name),
            std::vector<uint8_t>(run.storageBefore.begin(), run.storageBefore.begin() + 67584));
}

// Without a journal (the update stopped on another computer, or the records were lost), a
// reader whose own configuration block the cut write had put down, unsigned, is known by that
// block: it is offered the update that finishes it, and gets its own identity back.
TEST(PowerCutDuringTheWrite, WithoutAJournalTheReadersOwnBlockFinishesIt) {
  const EmulatedReaderSetup reader = OwnReader(1);
  const CleanRun run = RunClean(reader);
  ToolOnEmulator window(reader);
  ASSERT_EQ(window.Check(), 0);
  ASSERT_EQ(window.Report(), msg::kOldFirmware);
  ASSERT_NO_FATAL_FAILURE(CutPowerInTheMiddleOfTheWrite(window, run));
  for (const std::string& name : window.system->stateStore().List(StateFolder::kJournals))
    window.system->stateStore().Remove(StateFolder::kJournals, name);

  const auto elsewhere = window.FreshProcess();
  EXPECT_EQ(elsewhere->Check(), 0);
  EXPECT_TRUE(elsewhere->host.boxes.empty()) << "no \"The chip is new.\"";
  EXPECT_EQ(elsewhere->Report(), msg::kInterruptedUpdate);
  EXPECT_EQ(elsewhere->Update(), 0);
  EXPECT_EQ(elsewhere->Storage(), run.storageAfter);
}

// Without a journal (the records were lost, or the chip was blank from the start) a reader
// whose storage names nobody (the cut came before the first program) is a new chip, and nothing
// is written to it: not even the blocks of the reader that the same window checked before.
TEST(PowerCutDuringTheWrite, WithoutAJournalNothingIsWrittenAndUpdateIsWithdrawn) {
  const EmulatedReaderSetup reader = OwnReader(1);
  const CleanRun run = RunClean(reader);
  ToolOnEmulator window(reader);
  ASSERT_EQ(window.Check(), 0);
  ASSERT_EQ(window.Report(), msg::kOldFirmware);
  const auto write = std::find_if(run.steps.begin(), run.steps.end(),
                                  [](const StepSpan& s) { return s.name == "update: write"; });
  ASSERT_NE(write, run.steps.end());
  window.system->reader(0).CutPowerAfterCommands(write->first);
  EXPECT_EQ(window.Update(), msg::kWriteFailed);
  window.system->reader(0).Replug();
  for (const std::string& name : window.system->stateStore().List(StateFolder::kJournals))
    window.system->stateStore().Remove(StateFolder::kJournals, name);
  const std::vector<uint8_t> afterCut = window.Storage();

  EXPECT_EQ(window.Check(), msg::kNewChip);
  EXPECT_EQ(window.host.boxes.at(0).text, "The chip is new.");
  EXPECT_FALSE(window.host.UpdateShown());
  const std::size_t commandsBefore = window.system->trace().Size();
  EXPECT_EQ(window.Update(), msg::kNotTheCheckedReader);
  EXPECT_FALSE(WroteAnything(window.system->trace().Entries(), commandsBefore));
  EXPECT_EQ(window.Storage(), afterCut);
}

class PowerCut : public ::testing::TestWithParam<EmulatedReaderSetup> {
 protected:
  void SetUp() override {
    run_ = RunClean(GetParam());
    ASSERT_GT(run_.totalCommands, run_.checkCommands);
  }
  CleanRun run_;
};

TEST_P(PowerCut, AfterEveryCommandOfTheUpdateTheReaderIsRestored) {
  const uint64_t stride = SweepStride(run_.totalCommands - run_.checkCommands, 150);
  // Rows: the step of the first command left unanswered, and the window's road after the reader
  // returned; columns: how the update that lost the reader ended.
  SweepTally tally("power cut after K commands, K = " + std::to_string(run_.checkCommands) + ".." +
                   std::to_string(run_.totalCommands) + " (the update's own from " +
                   std::to_string(run_.checkCommands) + ")");
  std::vector<std::string> failures;
  for (uint64_t cutAfter = run_.checkCommands; cutAfter <= run_.totalCommands; cutAfter += stride) {
    const CutResult result = RunCut(run_, GetParam(), {cutAfter, std::nullopt});
    const StepSpan* step = StepAt(run_, cutAfter);
    const std::string where = step == nullptr ? "after the restart" : step->name;
    tally.Add(where + " | " + result.road, result.update);
    for (const std::string& problem : result.problems)
      failures.push_back("cut after " + std::to_string(cutAfter) + " (" + where + "): " + problem);
  }
  std::cout << tally.Table() << std::flush;
  std::string shown;
  for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 20); ++i)
    shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " problems, the first:\n" << shown;
}

INSTANTIATE_TEST_SUITE_P(Readers, PowerCut, ::testing::Values(OwnReader(1, 61), OwnReader(2)),
                         [](const auto& info) {
                           return "chipType" + std::to_string(info.param.chipType);
                         });

// Whether a command starts an operation inside the storage: a page program, a chip erase or a
// status write of the row's part, or a sector write.
bool StartsAnOperation(const TraceEntry& entry, const EmulatedReaderSetup& reader) {
  if (entry.cdb.empty())
    return false;
  if (entry.cdb[0] == 0xE6)
    return true;
  if (entry.cdb[0] != 0xE7 || entry.cdb.size() <= 8)
    return false;
  const FlashPartEntry& part = FlashPartTable[reader.flashRow];
  const uint8_t opcode = entry.cdb[8];
  return opcode == part[kSlotPageProgram].opcode || opcode == part[kSlotChipErase].opcode ||
         opcode == part[kSlotWriteStatus].opcode;
}

// How many seeds each operation is cut with: one in the test suite, more from the sweep script.
uint64_t SeedsPerCut() {
  const char* setting = std::getenv("KQ_CUT_SEEDS");
  const long long seeds = setting != nullptr ? std::atoll(setting) : 1;
  return seeds >= 1 ? static_cast<uint64_t>(seeds) : 1;
}

// Seeds every cut erase is tried with.
constexpr uint64_t kErasesSeeds = 40;

class PowerCutInside : public PowerCut {};

// A NOR flash that loses its power in the middle of a page program keeps some of the bits the
// program was clearing at 1; in the middle of a chip erase, some sectors erased, some untouched,
// some with part of their bits back at 1; sector storage has the sectors of a write written in
// part. Whatever the cut left, a fresh process ends with the exact image of a clean update, the
// reader's own identity included, and no journal left.
TEST_P(PowerCutInside, AtEveryProgramAndEraseTheReaderIsRestored) {
  std::vector<uint64_t> operations;
  for (uint64_t i = run_.checkCommands; i < run_.trace.size(); ++i) {
    if (StartsAnOperation(run_.trace[i], GetParam()))
      operations.push_back(i);
  }
  ASSERT_FALSE(operations.empty());
  // The page programs are sampled; the erase, the status writes and the last program (the
  // signature's) are cut every time.
  const uint64_t stride = SweepStride(operations.size(), 40, 250);
  const uint64_t seeds = SeedsPerCut();
  const FlashPartEntry& part = FlashPartTable[GetParam().flashRow];
  const auto sampled = [&](std::size_t n) {
    const TraceEntry& entry = run_.trace[operations[n]];
    const bool program = entry.cdb[0] == 0xE7 && entry.cdb[8] == part[kSlotPageProgram].opcode;
    return !program || n % stride == 0 || n + 1 == operations.size() ||
           run_.trace[operations[n + 1]].cdb[8] != part[kSlotPageProgram].opcode;
  };
  SweepTally tally("power cut inside the operation of command K (" +
                   std::to_string(operations.size()) + " operations, page programs every " +
                   std::to_string(stride) + ", " + std::to_string(seeds) + " seed(s) each)");
  std::vector<std::string> failures;
  for (std::size_t n = 0; n < operations.size(); ++n) {
    if (!sampled(n))
      continue;
    const uint64_t index = operations[n];
    // A cut erase leaves the most varied storage (the configuration block erased, untouched or
    // disturbed, in any mix with the code): it is cut with many seeds every time.
    const TraceEntry& entry = run_.trace[index];
    const bool erase = entry.cdb[0] == 0xE7 && entry.cdb[8] == part[kSlotChipErase].opcode;
    for (uint64_t seed = 1; seed <= (erase ? std::max<uint64_t>(seeds, kErasesSeeds) : seeds);
         ++seed) {
      const CutResult result = RunCut(run_, GetParam(), {index + 1, index * 131 + seed});
      const StepSpan* step = StepAt(run_, index);
      const std::string where = step == nullptr ? "after the restart" : step->name;
      tally.Add(where + " | " + result.road, result.update);
      for (const std::string& problem : result.problems) {
        failures.push_back("cut inside command " + std::to_string(index) + ", seed " +
                           std::to_string(seed) + " (" + where + "): " + problem);
      }
    }
  }
  std::cout << tally.Table() << std::flush;
  std::string shown;
  for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 20); ++i)
    shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " problems, the first:\n" << shown;
}

INSTANTIATE_TEST_SUITE_P(Readers, PowerCutInside,
                         ::testing::Values(OwnReader(1, 61), OwnReader(1, 0), OwnReader(1, 29),
                                           OwnReader(2)),
                         [](const auto& info) {
                           return info.param.chipType == 2
                                      ? std::string("sectorStorage")
                                      : "row" + std::to_string(info.param.flashRow);
                         });

}  // namespace
}  // namespace kq::testing
