#pragma once

#include <functional>
#include <utility>

#include "ports/window_system.h"
#include "procedures/procedure_host.h"

namespace kq {

// The main window as the procedures see it, for calls made on the window's thread: each call
// becomes the change of the window's controls that shows it.
class WindowProcedureHost final : public ProcedureHost {
 public:
  // reportTimerArmed runs after the report timer has been armed.
  WindowProcedureHost(WindowSystem& window, std::function<void()> reportTimerArmed)
      : window_(window), reportTimerArmed_(std::move(reportTimerArmed)) {}

  void ShowProgress(const ProcedurePlan& plan) override;
  void StepDone(const ProcedureStep& step) override;
  void HideProgress() override;
  void SetStatusText(std::string_view text) override;
  void RevealStatus() override;
  void OfferUpdate(bool offered) override;
  void EnableUpdate(bool enabled) override;
  void Suggest(NextAction action) override;
  void ArmReportTimer() override;
  std::optional<std::string> LoadString(MessageId id) override;
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;

 private:
  WindowSystem& window_;
  std::function<void()> reportTimerArmed_;
};

}  // namespace kq
