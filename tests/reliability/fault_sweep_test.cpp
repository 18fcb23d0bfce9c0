#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "sweep_support.h"

namespace kq::testing {
namespace {

// Runs the cases of one sweep, counts their outcomes per step and collects what went wrong.
class Sweep {
 public:
  Sweep(const CleanRun& run, const EmulatedReaderSetup& reader, std::string title)
      : run_(run), reader_(reader), tally_(std::move(title)) {}

  void Run(uint64_t index, uint32_t count, FaultEffect effect) {
    const StepSpan* step = StepAt(run_, index);
    if (step == nullptr) {
      ADD_FAILURE() << "command " << index << " belongs to no step";
      return;
    }
    CaseResult result = RunFaultCase(run_, reader_, {std::nullopt, index, count, effect});
    tally_.Add(step->name, result.outcome);
    const auto allowed = AllowedOutcomes(run_, index, count);
    if (std::find(allowed.begin(), allowed.end(), result.outcome) == allowed.end()) {
      result.problems.push_back("ended with " + OutcomeName(result.outcome));
    }
    for (const std::string& problem : result.problems) {
      failures_.push_back("command " + std::to_string(index) + " (" + step->name + ") x" +
                          std::to_string(count) + ": " + problem);
    }
  }

  // Prints the table and fails the test with the first problems found.
  void Finish() {
    std::cout << tally_.Table() << std::flush;
    if (failures_.empty())
      return;
    std::string shown;
    for (std::size_t i = 0; i < std::min<std::size_t>(failures_.size(), 20); ++i)
      shown += failures_[i] + "\n";
    ADD_FAILURE() << failures_.size() << " problems, the first:\n" << shown;
  }

 private:
  const CleanRun& run_;
  const EmulatedReaderSetup& reader_;
  SweepTally tally_;
  std::vector<std::string> failures_;
};

struct SweepReader {
  const char* name;
  EmulatedReaderSetup reader;
  // Every how many commands the sweep of silent commands picks one (full sweep: 1).
  uint64_t silentStride;
  // How many update commands the sweeps from every update command take in a sanitized build.
  uint64_t sanitizedUpdateCases;
};

// A fault that never ends while the process runs.
constexpr uint32_t kForGood = UINT32_MAX;

class FaultSweep : public ::testing::TestWithParam<SweepReader> {
 protected:
  void SetUp() override {
    run_ = RunClean(GetParam().reader);
    ASSERT_GT(run_.totalCommands, run_.checkCommands);
    ASSERT_FALSE(run_.steps.empty());
  }
  std::string Title(const std::string& what) const {
    return std::string(GetParam().name) + ", " + what + " (" + std::to_string(run_.totalCommands) +
           " commands in a clean check + update)";
  }

  CleanRun run_;
};

TEST_P(FaultSweep, EveryCommandRefusedOnce) {
  for (uint64_t index = 0; index < run_.totalCommands; ++index)
    EXPECT_NE(StepAt(run_, index), nullptr) << "command " << index << " belongs to no step";

  Sweep sweep(run_, GetParam().reader, Title("one CHECK CONDITION at every command"));
  const uint64_t stride = SweepStride(run_.totalCommands, 200);
  for (uint64_t index = 0; index < run_.totalCommands; index += stride)
    sweep.Run(index, 1, FaultEffect::kCheckCondition);
  sweep.Finish();
}

TEST_P(FaultSweep, SilentReaderForOneCommand) {
  Sweep sweep(run_, GetParam().reader, Title("one command without answer"));
  const uint64_t stride = std::max(GetParam().silentStride, SweepStride(run_.totalCommands, 60));
  for (uint64_t index = 0; index < run_.totalCommands; index += stride)
    sweep.Run(index, 1, FaultEffect::kNoAnswer);
  sweep.Finish();
}

// Nine failures in a row are absorbed by a step that tries ten times; ten may exhaust it. Taken at
// the first, a middle and the last command of every step.
TEST_P(FaultSweep, NineAndTenRefusedInARow) {
  std::set<uint64_t> indexes;
  for (const StepSpan& step : run_.steps)
    indexes.insert({step.first, step.first + (step.end - step.first) / 2, step.end - 1});
  for (const uint32_t count : {9u, 10u}) {
    Sweep sweep(run_, GetParam().reader,
                Title(std::to_string(count) + " CHECK CONDITIONs in a row"));
    for (const uint64_t index : indexes)
      sweep.Run(index, count, FaultEffect::kCheckCondition);
    sweep.Finish();
  }
}

// Ten failures in a row at every command of the update exhaust even the steps that retry; a
// reader that stops answering for good at any of them (pulled, its cable broken) leaves the update
// cut off wherever it was. Either way a fresh process, after the reader is plugged in again, must
// finish the job with the reader's own configuration block.
TEST_P(FaultSweep, TenInARowAndForGoodAtEveryCommandOfTheUpdate) {
  const uint64_t stride =
      SweepStride(run_.totalCommands - run_.checkCommands, GetParam().sanitizedUpdateCases);
  Sweep tenTimes(run_, GetParam().reader, Title("10 CHECK CONDITIONs from every update command"));
  Sweep forGood(run_, GetParam().reader, Title("no answer for good from every update command"));
  for (uint64_t index = run_.checkCommands; index < run_.totalCommands; index += stride) {
    tenTimes.Run(index, 10, FaultEffect::kCheckCondition);
    forGood.Run(index, kForGood, FaultEffect::kNoAnswer);
  }
  tenTimes.Finish();
  forGood.Finish();
}

INSTANTIATE_TEST_SUITE_P(Readers, FaultSweep,
                         ::testing::Values(SweepReader{"chipType1Row61", OwnReader(1, 61), 7, 40},
                                           SweepReader{"chipType2", OwnReader(2), 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kq::testing
