#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/command_channel.h"

namespace kq {

// One command that came to nothing, as a user may need to hear of it.
struct CommandFailure {
  std::string diskPath;  // UTF-8
  uint8_t opcode = 0;
  ScsiOutcome outcome;
};

// Keeps what went wrong with the commands of a run, so that a front end can tell the user why:
// the latest command the device did not answer (or that could not be sent), the latest one
// refused for lack of rights (a later failure of another kind does not hide it), and the latest
// step a flash procedure gave up at. Thread-safe.
class CommandFailureLog final : public CommandObserver {
 public:
  void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                 const ScsiOutcome& outcome) override;
  void OnFlashStepFailed(std::u16string_view diskPath, int stepCode) override;

  std::optional<CommandFailure> LastUnanswered() const;
  std::optional<CommandFailure> LastNoAccess() const;
  std::optional<int> LastFlashStep() const;
  // Forgets everything: a new walk over the readers begins.
  void Clear();

 private:
  mutable std::mutex lock_;
  std::optional<CommandFailure> lastUnanswered_;
  std::optional<CommandFailure> lastNoAccess_;
  std::optional<int> lastFlashStep_;
};

// Passes every command on to several observers, in order.
class CommandObservers final : public CommandObserver {
 public:
  explicit CommandObservers(std::vector<CommandObserver*> observers)
      : observers_(std::move(observers)) {}
  void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                 const ScsiOutcome& outcome) override;
  void OnFlashStepFailed(std::u16string_view diskPath, int stepCode) override;

 private:
  std::vector<CommandObserver*> observers_;
};

}  // namespace kq
