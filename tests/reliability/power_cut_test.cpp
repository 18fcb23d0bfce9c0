#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "emulator/storage_image.h"
#include "image/default_config_block.h"
#include "image/firmware_image.h"
#include "sweep_support.h"

namespace kq::testing {
namespace {

// How the window's road after the reader returned ended.
constexpr const char* kOfferedAgain = "check offers Update again -> done";
constexpr const char* kUpToDate = "check: up to date";
constexpr const char* kBlankRestored = "check: chip is new -> Update -> done";

struct CutResult {
  MessageId update = 0;
  std::string road;
  std::vector<std::string> problems;
};

bool SameConfigBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a.size() >= kBlockSize && b.size() >= kBlockSize &&
         std::equal(a.begin(), a.begin() + kBlockSize, b.begin());
}

// Power goes off once the reader has received `cutAfter` commands (counted from the start of the
// check); the update fails or completes, the reader is plugged in again, and the window does what
// it does when a reader arrives: a new check on the same shared state, the report, and the update
// when Update is on offer.
CutResult RunCut(const CleanRun& run, const EmulatedReaderSetup& reader, uint64_t cutAfter) {
  CutResult result;
  ToolOnEmulator tool(reader);
  ReaderController& controller = tool.system->reader(0);
  if (tool.Check() != 0 || tool.Report() != msg::kOldFirmware) {
    result.problems.push_back("the check before the cut failed");
    return result;
  }
  tool.host.EnableControl(ControlId::kUpdate, false);  // as the click does
  controller.CutPowerAfterCommands(cutAfter);
  result.update = tool.Update();
  controller.Replug();

  const MessageId checked = tool.Check();
  if (checked == 0 && tool.Report() == msg::kOldFirmware) {
    result.road = kOfferedAgain;
    if (const MessageId updated = tool.Update(); updated != 0)
      result.problems.push_back("the update after replug failed with " + std::to_string(updated));
  } else if (checked == 0) {
    result.road = kUpToDate;
  } else if (checked == msg::kNewChip) {
    // The update's "NG" left Update shown and enabled, and a failed check keeps it so.
    result.road = kBlankRestored;
    const auto enabled = tool.host.enabled.find(ControlId::kUpdate);
    if (!tool.host.Visible(ControlId::kUpdate) || enabled == tool.host.enabled.end() ||
        !enabled->second) {
      result.problems.push_back("Update is not on offer after the blank-chip check");
    }
    if (const MessageId updated = tool.Update(); updated != 0)
      result.problems.push_back("the update after replug failed with " + std::to_string(updated));
  } else {
    result.road = "check failed with " + std::to_string(checked);
    result.problems.push_back(result.road);
  }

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

// Power lost in the middle of the write: the reader comes back without its signature. The window
// that ran the update still has the block its check read, and restores the reader with it; a
// fresh process, such as the command-line tool, has only the built-in block (another serial
// number) and refuses the reader as a new chip without writing anything.
TEST(PowerCutDuringTheWrite, WindowRestoresTheReadersOwnBlockAFreshProcessRefuses) {
  const EmulatedReaderSetup reader = OwnReader(1);
  const CleanRun run = RunClean(reader);
  const auto write = std::find_if(run.steps.begin(), run.steps.end(),
                                  [](const StepSpan& s) { return s.name == "update: write"; });
  ASSERT_NE(write, run.steps.end());

  ToolOnEmulator window(reader);
  ASSERT_EQ(window.Check(), 0);
  ASSERT_EQ(window.Report(), msg::kOldFirmware);
  const ConfigBlock readByTheCheck = window.state.deviceImage.config;
  window.host.EnableControl(ControlId::kUpdate, false);
  window.system->reader(0).CutPowerAfterCommands((write->first + write->end) / 2);
  EXPECT_EQ(window.Update(), msg::kWriteFailed);
  window.system->reader(0).Replug();
  const std::vector<uint8_t> afterCut = window.Storage();
  ASSERT_EQ(afterCut[0], 0xFF);
  ASSERT_EQ(afterCut[1], 0xFF);

  ToolOnEmulator freshProcess(reader);
  ASSERT_TRUE(LoadImage(freshProcess.system->reader(0), afterCut));
  EXPECT_EQ(freshProcess.Check(), msg::kNewChip);
  EXPECT_EQ(freshProcess.host.boxes.at(0).text, "The chip is new.");
  EXPECT_EQ(freshProcess.state.deviceImage.config, DefaultConfigBlock());
  EXPECT_FALSE(SameBlockButPageCounts(DefaultConfigBlock(), readByTheCheck));
  EXPECT_FALSE(WroteAnything(freshProcess.system->trace().Entries(), 0));
  EXPECT_EQ(freshProcess.Storage(), afterCut);

  EXPECT_EQ(window.Check(), msg::kNewChip);
  EXPECT_TRUE(SameBlockButPageCounts(window.state.deviceImage.config, readByTheCheck));
  EXPECT_TRUE(window.host.Visible(ControlId::kUpdate));
  EXPECT_TRUE(window.host.enabled[ControlId::kUpdate]);
  EXPECT_EQ(window.Update(), 0);
  EXPECT_EQ(window.Storage(), run.storageAfter);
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
    const CutResult result = RunCut(run_, GetParam(), cutAfter);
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

}  // namespace
}  // namespace kq::testing
