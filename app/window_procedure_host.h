#pragma once

#include <functional>
#include <utility>

#include "ports/window_system.h"
#include "procedures/procedure_host.h"

namespace kq {

// The main window as the procedures see it, for calls made on the window's thread: each call goes
// straight to the window system.
class WindowProcedureHost final : public ProcedureHost {
 public:
  // reportTimerArmed runs after the report timer has been armed.
  WindowProcedureHost(WindowSystem& window, std::function<void()> reportTimerArmed)
      : window_(window), reportTimerArmed_(std::move(reportTimerArmed)) {}

  void SetProgressRange(int low, int high) override;
  void SetProgressPosition(int position) override;
  void SetControlText(ControlId control, std::string_view text) override;
  void ShowControl(ControlId control, bool show) override;
  void EnableControl(ControlId control, bool enable) override;
  void FocusControl(ControlId control) override;
  void ArmReportTimer() override;
  std::optional<std::string> LoadString(MessageId id) override;
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override;

 private:
  WindowSystem& window_;
  std::function<void()> reportTimerArmed_;
};

}  // namespace kq
