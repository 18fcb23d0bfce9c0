#pragma once

#include "ports/window_system.h"
#include "procedures/procedure_host.h"

namespace kq {

// The main window as a worker procedure sees it: every call, message boxes included, is carried
// out on the window's thread while the worker waits, so the worker never touches a control
// itself. Timers in particular can only be armed by the window's own thread.
class WorkerProcedureHost final : public ProcedureHost {
 public:
  // onWindowThread is the window-thread view that carries the calls out.
  WorkerProcedureHost(WindowSystem& window, ProcedureHost& onWindowThread)
      : window_(window), target_(onWindowThread) {}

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
  ProcedureHost& target_;
};

}  // namespace kq
