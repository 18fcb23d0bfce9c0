#include "app/window_procedure_host.h"

#include "app/window_ids.h"

namespace kq {
namespace {

constexpr int kProgressBar = static_cast<int>(ControlId::kProgress);
constexpr int kUpdateButton = static_cast<int>(ControlId::kUpdate);
constexpr int kStatusField = static_cast<int>(ControlId::kStatus);

}  // namespace

void WindowProcedureHost::ShowProgress(const ProcedurePlan& plan) {
  window_.SetProgressRange(kProgressBar, 0, plan.end);
  window_.SetProgressPosition(kProgressBar, 0);
  window_.ShowControl(kProgressBar, true);
}

void WindowProcedureHost::StepDone(const ProcedureStep& step) {
  window_.SetProgressPosition(kProgressBar, step.position);
}

void WindowProcedureHost::HideProgress() {
  window_.ShowControl(kProgressBar, false);
}

void WindowProcedureHost::SetStatusText(std::string_view text) {
  window_.SetControlText(kStatusField, text);
}

void WindowProcedureHost::RevealStatus() {
  window_.ShowControl(kStatusField, true);
}

void WindowProcedureHost::OfferUpdate(bool offered) {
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
