#include "sweep_support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "procedures/forwarding_host.h"
#include "procedures/storage_access.h"

namespace kq::testing {
namespace {

constexpr const char* kCompletionBox = "              アップデート完了";

// The window as the procedures see it, noting how many commands the reader had received at each
// progress position: the positions divide the commands into the procedures' steps.
class MarkingHost final : public ForwardingHost {
 public:
  struct Mark {
    int position;
    uint64_t commands;
  };

  MarkingHost(ProcedureHost& target, const ReaderController& reader)
      : ForwardingHost(target), reader_(reader) {}

  void ShowProgress(const ProcedurePlan& plan) override {
    marks.push_back({0, reader_.CommandsReceived()});
    ForwardingHost::ShowProgress(plan);
  }
  void StepDone(const ProcedureStep& step) override {
    marks.push_back({step.position, reader_.CommandsReceived()});
    ForwardingHost::StepDone(step);
  }

  std::vector<Mark> TakeMarks() { return std::exchange(marks, {}); }
  std::vector<Mark> marks;

 private:
  const ReaderController& reader_;
};

// The step that ends at a progress position.
struct StepEnding {
  int position;
  const char* name;
  MessageId failure;
  bool retried;
};

constexpr StepEnding kCheckSteps[] = {
    {10, "check: enumeration", msg::kDeviceNotFound, false},
    {30, "check: configuration block", msg::kBlockReadFailed, true},
    {55, "check: FW1", msg::kSectionReadFailed, true},
    {80, "check: FW2", msg::kSectionReadFailed, true},
    {90, "check: FW1", msg::kSectionReadFailed, true},  // a reader without FW2
    {100, "check: trailer", msg::kBlockReadFailed, true},
};

// The update's steps at 40 and 80 are split further below.
constexpr StepEnding kUpdateSteps[] = {
    {10, "update: enumeration", msg::kDeviceNotFound, false},
    {40, "update: erase and blank check", msg::kEraseFailed, false},
    {50, "update: write", msg::kWriteFailed, true},
    {60, "update: read-back", msg::kReadBackFailed, true},
    {70, "update: compare", msg::kVerifyFailed, false},
    {80, "update: restart", msg::kResetFailed, false},
};

template <std::size_t N>
void AddSteps(const std::vector<MarkingHost::Mark>& marks, const StepEnding (&table)[N],
              std::vector<StepSpan>& steps) {
  for (std::size_t i = 1; i < marks.size(); ++i) {
    const auto ending = std::find_if(std::begin(table), std::end(table), [&](const StepEnding& s) {
      return s.position == marks[i].position;
    });
    if (ending == std::end(table)) {
      ADD_FAILURE() << "unexpected progress position " << marks[i].position;
      continue;
    }
    if (marks[i - 1].commands == marks[i].commands)
      continue;  // a step without commands (the compare) cannot meet a command fault
    steps.push_back(
        {ending->name, marks[i - 1].commands, marks[i].commands, ending->failure, ending->retried});
  }
}

bool IsChipErase(const TraceEntry& entry) {
  const std::set<uint8_t> kChipErase = {0x60, 0x62, 0xC7};
  return entry.cdb.size() > 8 && entry.cdb[0] == 0xE7 && kChipErase.count(entry.cdb[8]) != 0;
}

bool IsIdentify(const TraceEntry& entry) {
  return !entry.cdb.empty() && entry.cdb[0] == 0xD0;
}

// Cuts off the commands in front of the first one that starts the step proper, as a step of its
// own: switching the write protection, whose result the update ignores. Failing to switch it
// off shows as a failed erase; failing to switch it on changes nothing the user sees.
void SplitOffFront(std::vector<StepSpan>& steps, const std::string& stepName,
                   const std::string& frontName, MessageId frontFailure,
                   const std::vector<TraceEntry>& trace,
                   const std::function<bool(const TraceEntry&)>& startsStep) {
  const auto step = std::find_if(steps.begin(), steps.end(),
                                 [&](const StepSpan& s) { return s.name == stepName; });
  if (step == steps.end())
    return;
  uint64_t start = step->first;
  while (start < step->end && !startsStep(trace[start]))
    ++start;
  if (start == step->first)
    return;
  const StepSpan front{frontName, step->first, start, frontFailure, false};
  step->first = start;
  steps.insert(step, front);
}

void Note(std::vector<std::string>& problems, std::string text) {
  problems.push_back(std::move(text));
}

std::string FirstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
  if (actual.size() != expected.size())
    return "storage of " + std::to_string(actual.size()) + " bytes";
  const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin());
  return "first differing byte at " + std::to_string(at.first - actual.begin());
}

// What the user must see after a failed check: its box, Exit focused, no report, the window idle.
void LookAtCheckFailure(const RecordingHost& host, MessageId failure,
                        std::vector<std::string>& problems) {
  const ShownMessageBox expected =
      failure == msg::kNewChip
          ? ShownMessageBox{"The chip is new.", "Read device NG", MessageBoxIcon::kError}
          : ShownMessageBox{"Please plug the device again.", "Device is not found",
                            MessageBoxIcon::kError};
  if (host.boxes != std::vector<ShownMessageBox>{expected})
    Note(problems, "check failure: wrong or extra message boxes");
  if (host.reportTimerArmed != 0)
    Note(problems, "check failure: the report timer was armed");
  if (host.progressShown || host.suggested != NextAction::kExit)
    Note(problems, "check failure: progress shown or Exit not focused");
}

// What the user must see after the update: the completion box, or "NG" with Update enabled again.
void LookAtUpdateEnd(const RecordingHost& host, MessageId result,
                     std::vector<std::string>& problems) {
  if (host.boxes.size() != 1) {
    Note(problems, "update: " + std::to_string(host.boxes.size()) + " message boxes");
    return;
  }
  if (result == 0) {
    if (host.boxes[0].text != kCompletionBox)
      Note(problems, "update: success without the completion box");
    return;
  }
  if (host.boxes[0] != ShownMessageBox{"NG", "", MessageBoxIcon::kNone})
    Note(problems, "update: failure without the NG box");
  if (!host.UpdateUsable())
    Note(problems, "update: failure leaves Update hidden or disabled");
}

// A fresh process's road from a check to a finished update, without faults: nothing of the
// faulty run survives but the reader's storage and the tool's records.
void CheckAndUpdateAfresh(ToolOnEmulator& tool, std::vector<std::string>& problems) {
  const auto fresh = tool.FreshProcess();
  if (const MessageId checked = fresh->Check(); checked != 0) {
    Note(problems, "retry: the check failed with " + std::to_string(checked));
    return;
  }
  const MessageId offered = fresh->Report();
  // A failed restart leaves the written and verified image: the fresh check finds the reader up
  // to date, and the final storage tells whether that is true.
  if (offered == msg::kUpToDate)
    return;
  if (offered != msg::kOldFirmware && offered != msg::kInterruptedUpdate) {
    Note(problems, "retry: the report did not offer the update");
    return;
  }
  if (const MessageId updated = fresh->Update(); updated != 0)
    Note(problems, "retry: the update failed with " + std::to_string(updated));
  LookAtUpdateEnd(fresh->host, 0, problems);
  if (!LiveJournals(*tool.system).empty())
    Note(problems, "retry: a journal is left after the update");
}

}  // namespace

CleanRun RunClean(const EmulatedReaderSetup& reader) {
  CleanRun run;
  ToolOnEmulator tool(reader);
  if (!tool.system)
    return run;
  MarkingHost host(tool.host, tool.system->reader(0));
  ProcedureContext context{tool.state, host, tool.system->ports(), &tool.system->records()};
  run.storageBefore = tool.Storage();

  EXPECT_EQ(CheckDeviceProc(context), 0);
  const auto checkMarks = host.TakeMarks();
  EXPECT_EQ(ReportVersion(context), msg::kOldFirmware);
  EXPECT_EQ(UpdateFirmwareProc(context), 0);
  const auto updateMarks = host.TakeMarks();

  run.trace = tool.system->trace().Entries();
  run.storageAfter = tool.Storage();
  run.checkCommands = checkMarks.back().commands;
  run.totalCommands = tool.system->reader(0).CommandsReceived();
  AddSteps(checkMarks, kCheckSteps, run.steps);
  AddSteps(updateMarks, kUpdateSteps, run.steps);
  SplitOffFront(run.steps, "update: erase and blank check", "update: write protection off",
                msg::kEraseFailed, run.trace, IsChipErase);
  SplitOffFront(run.steps, "update: restart", "update: write protection on", 0, run.trace,
                IsIdentify);
  return run;
}

const StepSpan* StepAt(const CleanRun& run, uint64_t index) {
  for (const StepSpan& step : run.steps) {
    if (index >= step.first && index < step.end)
      return &step;
  }
  return nullptr;
}

std::vector<MessageId> AllowedOutcomes(const CleanRun& run, uint64_t index, uint32_t count) {
  const StepSpan* first = StepAt(run, index);
  if (first == nullptr)
    return {};
  if (first->retried && count < kStorageAttempts)
    return {0};
  // A step that is not tried again may give up at its first failed command, however many more
  // commands it sent in the clean run (a busy wait polls for as long as the flash is busy): the
  // rest of the fault then falls on the steps after it.
  const uint64_t reachEnd =
      first->retried ? index + count : std::max(index + count, first->end + count - 1);
  std::vector<MessageId> allowed = {0};
  for (const StepSpan& step : run.steps) {
    const bool reached = step.first < reachEnd && step.end > index;
    if (reached && step.failure != 0)
      allowed.push_back(step.failure);
  }
  return allowed;
}

CaseResult RunFaultCase(const CleanRun& run, const EmulatedReaderSetup& reader,
                        const CommandFault& fault) {
  CaseResult result;
  ToolOnEmulator tool(reader);
  if (!tool.system) {
    Note(result.problems, "no emulated system");
    return result;
  }
  ReaderController& controller = tool.system->reader(0);
  controller.AddCommandFault(fault);

  if (const MessageId checked = tool.Check(); checked != 0) {
    result.outcome = checked;
    LookAtCheckFailure(tool.host, checked, result.problems);
    // The user plugs the reader in again and starts the tool anew, which checks and updates it.
    controller.ClearCommandFaults();
    CheckAndUpdateAfresh(tool, result.problems);
  } else if (tool.Report() != msg::kOldFirmware) {
    Note(result.problems, "the check read the old reader as up to date");
  } else {
    tool.host.EnableUpdate(false);  // as the click does
    result.outcome = tool.Update();
    LookAtUpdateEnd(tool.host, result.outcome, result.problems);
    if (result.outcome != 0) {
      // The tool is closed; the reader is plugged in again and the tool started anew.
      controller.ClearCommandFaults();
      controller.Replug();
      CheckAndUpdateAfresh(tool, result.problems);
    }
  }
  if (tool.state.busy.load() != 0)
    Note(result.problems, "busy left set");
  if (const auto storage = tool.Storage(); storage != run.storageAfter)
    Note(result.problems,
         "the reader does not hold the write image: " + FirstDifference(storage, run.storageAfter));
  return result;
}

void SweepTally::Add(const std::string& step, MessageId outcome) {
  ++cases_;
  if (counts_.find(step) == counts_.end())
    stepOrder_.push_back(step);
  ++counts_[step][outcome];
}

std::string OutcomeName(MessageId outcome) {
  return outcome == 0 ? "done" : std::to_string(outcome);
}

namespace {

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string PadRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string SweepTally::Table() const {
  std::set<MessageId> outcomes;
  for (const auto& [step, byOutcome] : counts_) {
    for (const auto& [outcome, count] : byOutcome)
      outcomes.insert(outcome);
  }
  std::size_t stepWidth = 3;
  for (const std::string& step : stepOrder_)
    stepWidth = std::max(stepWidth, step.size() + 2);
  constexpr std::size_t kCountWidth = 7;

  std::ostringstream out;
  out << title_ << ": " << cases_ << " cases\n" << PadRight("", stepWidth);
  for (const MessageId outcome : outcomes)
    out << PadLeft(OutcomeName(outcome), kCountWidth);
  out << PadLeft("cases", kCountWidth) << '\n';
  std::map<MessageId, int> totals;
  for (const std::string& step : stepOrder_) {
    out << PadRight(step, stepWidth);
    int sum = 0;
    for (const MessageId outcome : outcomes) {
      const auto& byOutcome = counts_.at(step);
      const auto it = byOutcome.find(outcome);
      const int count = it == byOutcome.end() ? 0 : it->second;
      out << PadLeft(count == 0 ? "." : std::to_string(count), kCountWidth);
      totals[outcome] += count;
      sum += count;
    }
    out << PadLeft(std::to_string(sum), kCountWidth) << '\n';
  }
  out << PadRight("all", stepWidth);
  for (const MessageId outcome : outcomes)
    out << PadLeft(std::to_string(totals[outcome]), kCountWidth);
  out << PadLeft(std::to_string(cases_), kCountWidth) << '\n';
  return out.str();
}

// Sanitizers make every command many times dearer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KQ_SWEEP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KQ_SWEEP_SANITIZED 1
#endif
#endif
#ifdef KQ_SWEEP_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

uint64_t SweepStride(uint64_t commands, uint64_t sanitizedCases, uint64_t cases) {
  if (const char* setting = std::getenv("KQ_SWEEP_STRIDE"); setting != nullptr) {
    const long long stride = std::atoll(setting);
    if (stride >= 1)
      return static_cast<uint64_t>(stride);
  }
  const uint64_t wanted = kSanitized ? sanitizedCases : cases;
  if (wanted == 0)
    return 1;
  // Odd, so that a run of commands of two alternating kinds (a page, a status poll) is met at both.
  return std::max<uint64_t>(1, commands / wanted) | 1;
}

}  // namespace kq::testing
