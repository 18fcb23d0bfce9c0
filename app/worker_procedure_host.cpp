#include "app/worker_procedure_host.h"

namespace kq {

void WorkerProcedureHost::SetProgressRange(int low, int high) {
  window_.RunOnWindowThread([&] { target_.SetProgressRange(low, high); });
}

void WorkerProcedureHost::SetProgressPosition(int position) {
  window_.RunOnWindowThread([&] { target_.SetProgressPosition(position); });
}

void WorkerProcedureHost::SetControlText(ControlId control, std::string_view text) {
  window_.RunOnWindowThread([&] { target_.SetControlText(control, text); });
}

void WorkerProcedureHost::ShowControl(ControlId control, bool show) {
  window_.RunOnWindowThread([&] { target_.ShowControl(control, show); });
}

void WorkerProcedureHost::EnableControl(ControlId control, bool enable) {
  window_.RunOnWindowThread([&] { target_.EnableControl(control, enable); });
}

void WorkerProcedureHost::FocusControl(ControlId control) {
  window_.RunOnWindowThread([&] { target_.FocusControl(control); });
}

void WorkerProcedureHost::ArmReportTimer() {
  window_.RunOnWindowThread([&] { target_.ArmReportTimer(); });
}

std::optional<std::string> WorkerProcedureHost::LoadString(MessageId id) {
  std::optional<std::string> text;
  window_.RunOnWindowThread([&] { text = target_.LoadString(id); });
  return text;
}

void WorkerProcedureHost::ShowMessageBox(std::string_view text, std::string_view caption,
                                         MessageBoxIcon icon) {
  window_.RunOnWindowThread([&] { target_.ShowMessageBox(text, caption, icon); });
}

}  // namespace kq
