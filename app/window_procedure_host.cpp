#include "app/window_procedure_host.h"

#include "app/window_ids.h"

namespace kq {
namespace {

constexpr int kProgressBar = static_cast<int>(ControlId::kProgress);
constexpr int kUpdateButton = static_cast<int>(ControlId::kUpdate);
constexpr int kStatusField = static_cast<int>(ControlId::kStatus);

// The words for a phase of the update; 0 for a phase that has none.
MessageId UpdatePhaseWords(Phase phase) {
  switch (phase) {
    case Phase::kErase:
      return msg::kErasingFirmware;
    case Phase::kWrite:
      return msg::kWritingFirmware;
    case Phase::kReadBack:
      return msg::kReadingFirmwareBack;
    case Phase::kVerify:
      return msg::kVerifyingFirmware;
    case Phase::kRestart:
      return msg::kRestartingDevice;
    default:
      return 0;
  }
}

}  // namespace

void WindowProcedureHost::ShowProgress(const ProcedurePlan& plan) {
  updating_ = plan.steps.data() == kUpdatePlan.steps.data();
  if (!updating_) {
    // A check begins: what the field said of the last one (an update's completion among them)
    // no longer holds beside the moving bar, not even for its first position.
    status_.SetFacts({});
    status_.SetText({});
    if (inWords_)
      status_.ShowStep(Text(msg::kCheckingDevice));
  }
  window_.SetProgressRange(kProgressBar, 0, plan.end);
  window_.SetProgressPosition(kProgressBar, 0);
  window_.ShowControl(kProgressBar, true);
}

void WindowProcedureHost::StepStarted(const ProcedureStep& step) {
  if (!inWords_ || !updating_)
    return;
  if (const MessageId words = UpdatePhaseWords(step.phase); words != 0)
    status_.ShowStep(Text(words) + "\r\n" + Text(msg::kKeepDeviceConnected));
}

void WindowProcedureHost::StepDone(const ProcedureStep& step) {
  // The controller is back: the words say the update is complete as the bar fills, and while the
  // completion box is open.
  if (inWords_ && updating_ && step.phase == Phase::kRestart)
    status_.ShowStep(Text(msg::kUpdateComplete));
  window_.SetProgressPosition(kProgressBar, step.position);
}

void WindowProcedureHost::HideProgress() {
  window_.ShowControl(kProgressBar, false);
  // Without the bar, no step is under way: the last result or request shows again.
  status_.EndStep();
}

void WindowProcedureHost::SetStatusText(std::string_view text) {
  status_.SetText(text);
}

void WindowProcedureHost::RevealStatus() {
  window_.ShowControl(kStatusField, true);
}

void WindowProcedureHost::OfferUpdate(bool offered) {
  updateOffered_ = offered;
  window_.ShowControl(kUpdateButton, offered);
}

void WindowProcedureHost::EnableUpdate(bool enabled) {
  window_.EnableControl(kUpdateButton, enabled);
}

void WindowProcedureHost::Suggest(NextAction action) {
  const ControlId control = action == NextAction::kUpdate ? ControlId::kUpdate : ControlId::kExit;
  window_.FocusControl(static_cast<int>(control));
}

void WindowProcedureHost::ArmReportTimer() {
  window_.SetTimer(TIMER_REPORT, kReportDelayMs);
  if (reportTimerArmed_)
    reportTimerArmed_();
}

std::optional<std::string> WindowProcedureHost::LoadString(MessageId id) {
  return window_.LoadString(id);
}

bool WindowProcedureHost::AskYesNo(std::string_view text, std::string_view caption) {
  return window_.AskYesNo(text, caption);
}

void WindowProcedureHost::ShowMessageBox(std::string_view text, std::string_view caption,
                                         MessageBoxIcon icon) {
  window_.ShowMessageBox(text, caption, icon);
}

}  // namespace kq
