/*
 * Compares a replay's commands with a recording's after folding each list into steps, where
 * consecutive status polls become one step that remembers its first and last poll. Steps are
 * compared pairwise in order. The first pair that differs in command block, direction, data
 * length, sent data or final answer is described in words, numbered by the recording's command
 * count. When all shared steps agree, a step left over on either side is reported instead. Steps
 * hold pointers into the spans passed in, so they are only used inside FirstDifference.
 */
#include "command_comparison.h"

#include <vector>

namespace kq::testing {

namespace {

constexpr uint8_t kSpiCommandIn = 0xE8;
constexpr uint8_t kReadStatus = 0x05;

// One command, or a run of status polls, and where it starts among the commands.
struct Step {
  // The position of the step's first command in the input list, counted from 1. A poll run is
  // numbered by its first poll.
  std::size_t number = 0;  // from 1
  const RecordedCommand* command = nullptr;
  const RecordedCommand* last = nullptr;  // the run's last poll: how the wait ended
};

// A poll joins the previous step only if that step began with a poll. For example, read, poll,
// poll, poll, read gives three steps numbered 1, 2 and 5.
std::vector<Step> Steps(std::span<const RecordedCommand> commands) {
  std::vector<Step> steps;
  for (std::size_t index = 0; index < commands.size(); ++index) {
    const RecordedCommand& command = commands[index];
    if (IsStatusPoll(command) && !steps.empty() && IsStatusPoll(*steps.back().command)) {
      steps.back().last = &command;
      continue;
    }
    steps.push_back({index + 1, &command, &command});
  }
  return steps;
}

// Shows at most `most` bytes. For example, 20 data bytes print as 16 hex pairs followed by " ...".
std::string Hex(const std::vector<uint8_t>& bytes, std::size_t most = 16) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    text += i == 0 ? "" : " ";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return bytes.size() > most ? text + " ..." : text;
}

std::string AnswerWords(const RecordedCommand& command) {
  if (!command.status)
    return "not answered";
  return command.Succeeded() ? "accepted"
                             : "refused (status " + std::to_string(*command.status) + ")";
}

std::string Describe(const Step& step) {
  std::string words = Hex(step.command->cdb);
  if (step.command != step.last)
    words += " (polls of the status)";
  return words;
}

// The checks run in order. Shape comes first: command block, direction and data length. Data is
// compared only when the tool sent it, since incoming data is the reader's answer. The answer is
// taken from each run's last poll, so runs of different length agree unless the wait ended
// differently.
std::optional<std::string> StepDifference(const Step& recorded, const Step& replayed) {
  const RecordedCommand& want = *recorded.command;
  const RecordedCommand& got = *replayed.command;
  const std::string where = "command " + std::to_string(recorded.number) + ": ";
  if (want.cdb != got.cdb || want.direction != got.direction ||
      want.data.size() != got.data.size()) {
    return where + "the tool sent " + Describe(replayed) + " (" + std::to_string(got.data.size()) +
           " bytes) where the recording has " + Describe(recorded) + " (" +
           std::to_string(want.data.size()) + " bytes)";
  }
  if (want.direction == DataDirection::kOut && want.data != got.data) {
    return where + "the tool sent other data with " + Describe(replayed) + ": " + Hex(got.data) +
           " where the recording has " + Hex(want.data);
  }
  if (recorded.last->status != replayed.last->status) {
    return where + Describe(recorded) + " was " + AnswerWords(*replayed.last) +
           " in the replay and " + AnswerWords(*recorded.last) + " in the recording";
  }
  return std::nullopt;
}

}  // namespace

bool IsStatusPoll(const RecordedCommand& command) {
  const auto& cdb = command.cdb;
  return cdb.size() > 8 && cdb[0] == kSpiCommandIn && cdb[1] == 1 && cdb[8] == kReadStatus;
}

std::optional<std::string> FirstDifference(std::span<const RecordedCommand> recording,
                                           std::span<const RecordedCommand> replay) {
  const std::vector<Step> recorded = Steps(recording);
  const std::vector<Step> replayed = Steps(replay);
  for (std::size_t i = 0; i < recorded.size() && i < replayed.size(); ++i) {
    if (auto difference = StepDifference(recorded[i], replayed[i]))
      return difference;
  }
  if (recorded.size() > replayed.size()) {
    // The first recorded step without a partner; its number comes from the recording.
    const Step& missing = recorded[replayed.size()];
    return "command " + std::to_string(missing.number) + ": the recording goes on with " +
           Describe(missing) + " where the tool sent nothing more";
  }
  if (replayed.size() > recorded.size()) {
    // Numbered one past the recording's command count, not its step count, since the extra step
    // follows the recording's last command.
    return "command " + std::to_string(recording.size() + 1) + ": the tool sent " +
           Describe(replayed[recorded.size()]) + " after the recording's last command";
  }
  return std::nullopt;
}

}  // namespace kq::testing
