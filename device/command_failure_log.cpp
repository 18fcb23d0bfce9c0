#include "device/command_failure_log.h"

#include "ports/device_text.h"

namespace kq {

void CommandFailureLog::OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                                  const ScsiOutcome& outcome) {
  if (outcome.answered())
    return;
  CommandFailure failure{Utf16ToUtf8(diskPath), command.cdb.empty() ? uint8_t{0} : command.cdb[0],
                         outcome};
  std::lock_guard hold(lock_);
  if (outcome.failure == ScsiFailure::kNoAccess)
    lastNoAccess_ = failure;
  lastUnanswered_ = std::move(failure);
}

void CommandFailureLog::OnFlashStepFailed(std::u16string_view, int stepCode) {
  std::lock_guard hold(lock_);
  lastFlashStep_ = stepCode;
}

std::optional<CommandFailure> CommandFailureLog::LastUnanswered() const {
  std::lock_guard hold(lock_);
  return lastUnanswered_;
}

std::optional<CommandFailure> CommandFailureLog::LastNoAccess() const {
  std::lock_guard hold(lock_);
  return lastNoAccess_;
}

std::optional<int> CommandFailureLog::LastFlashStep() const {
  std::lock_guard hold(lock_);
  return lastFlashStep_;
}

void CommandFailureLog::Clear() {
  std::lock_guard hold(lock_);
  lastUnanswered_.reset();
  lastNoAccess_.reset();
  lastFlashStep_.reset();
}

void CommandObservers::OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                                 const ScsiOutcome& outcome) {
  for (CommandObserver* observer : observers_)
    observer->OnCommand(diskPath, command, outcome);
}

void CommandObservers::OnFlashStepFailed(std::u16string_view diskPath, int stepCode) {
  for (CommandObserver* observer : observers_)
    observer->OnFlashStepFailed(diskPath, stepCode);
}

}  // namespace kq
