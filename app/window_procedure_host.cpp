#include "app/window_procedure_host.h"

#include "app/window_ids.h"

namespace kq {
namespace {

int Id(ControlId control) {
  return static_cast<int>(control);
}

}  // namespace

void WindowProcedureHost::SetProgressRange(int low, int high) {
  window_.SetProgressRange(Id(ControlId::kProgress), low, high);
}

void WindowProcedureHost::SetProgressPosition(int position) {
  window_.SetProgressPosition(Id(ControlId::kProgress), position);
}

void WindowProcedureHost::SetControlText(ControlId control, std::string_view text) {
  window_.SetControlText(Id(control), text);
}

void WindowProcedureHost::ShowControl(ControlId control, bool show) {
  window_.ShowControl(Id(control), show);
}

void WindowProcedureHost::EnableControl(ControlId control, bool enable) {
  window_.EnableControl(Id(control), enable);
}

void WindowProcedureHost::FocusControl(ControlId control) {
  window_.FocusControl(Id(control));
}

void WindowProcedureHost::ArmReportTimer() {
  window_.SetTimer(TIMER_REPORT, kReportDelayMs);
  if (reportTimerArmed_)
    reportTimerArmed_();
}

std::optional<std::string> WindowProcedureHost::LoadString(MessageId id) {
  return window_.LoadString(id);
}

void WindowProcedureHost::ShowMessageBox(std::string_view text, std::string_view caption,
                                         MessageBoxIcon icon) {
  window_.ShowMessageBox(text, caption, icon);
}

}  // namespace kq
