#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/command_faults.h"
#include "emulator/emulator_setup.h"
#include "ports/message_id.h"
#include "procedures/tool_on_emulator.h"

namespace kq::testing {

// A reader with a serial number of its own, unlike the built-in configuration block's: a
// configuration block that is not the reader's own shows in the final storage.
inline EmulatedReaderSetup OwnReader(uint8_t chipType, uint32_t row = 61) {
  EmulatedReaderSetup reader = Reader(chipType, row);
  reader.serial = "QUINTRELMP000000042";
  return reader;
}

// The stretch of a clean check + update that one step of the procedures spends its commands on,
// as command indexes counted from the start of the check.
struct StepSpan {
  std::string name;
  uint64_t first = 0;
  uint64_t end = 0;  // one past the last command
  // The failure value the procedure ends with when this step fails for good; 0 for a step whose
  // failure the user never sees (switching the write protection on at the end).
  MessageId failure = 0;
  // A step the procedure tries again, up to ten attempts in all.
  bool retried = false;
};

// A check, report and update without faults: where each step's commands lie, and what the reader
// holds afterwards (the exact image every faulty run must end with after its retry).
struct CleanRun {
  std::vector<StepSpan> steps;
  uint64_t checkCommands = 0;
  uint64_t totalCommands = 0;
  std::vector<uint8_t> storageBefore;
  std::vector<uint8_t> storageAfter;
  std::vector<TraceEntry> trace;
};
CleanRun RunClean(const EmulatedReaderSetup& reader);

// The step a command index belongs to; null for an index past the update.
const StepSpan* StepAt(const CleanRun& run, uint64_t index);

// Failure values a run may end with when the commands [index, index + count) fail: 0 where every
// step involved can absorb them, and the failure value of each step the fault reaches. A step
// that retries absorbs up to nine failures, so it must end well; one that does not may end at its
// first failure and leave the rest of the fault to the steps after it.
std::vector<MessageId> AllowedOutcomes(const CleanRun& run, uint64_t index, uint32_t count);

// What one faulty run did, and what it did wrong (empty when all was well).
struct CaseResult {
  MessageId outcome = 0;  // the check's failure value, else the update's result
  std::vector<std::string> problems;
};

// From a fresh emulated system: the fault, a check, the report, the update when it is offered;
// then, after a failure, the window's retry without faults. Every user-visible result and the
// reader's final storage are compared with what they must be.
CaseResult RunFaultCase(const CleanRun& run, const EmulatedReaderSetup& reader,
                        const CommandFault& fault);

// Outcomes of a sweep counted per step and failure value, printed as a table.
class SweepTally {
 public:
  explicit SweepTally(std::string title) : title_(std::move(title)) {}
  void Add(const std::string& step, MessageId outcome);
  std::string Table() const;

 private:
  std::string title_;
  int cases_ = 0;
  std::vector<std::string> stepOrder_;
  std::map<std::string, std::map<MessageId, int>> counts_;
};

// Every how many of `commands` command indexes a sweep picks one: enough for about `cases` cases
// in a normal build (0: the whole sweep); under a sanitizer, where each command costs many times
// as much, enough for about `sanitizedCases`. KQ_SWEEP_STRIDE overrides.
uint64_t SweepStride(uint64_t commands, uint64_t sanitizedCases, uint64_t cases = 0);

// A human-readable name of an outcome: "done" for 0, else the failure value.
std::string OutcomeName(MessageId outcome);

}  // namespace kq::testing
