#pragma once

#include <functional>
#include <utility>

#include "app/status_field.h"
#include "ports/window_system.h"
#include "procedures/procedure_host.h"

namespace kq {

// The main window as the procedures see it, for calls made on the window's thread: each call
// becomes the change of the window's controls that shows it.
class WindowProcedureHost final : public ProcedureHost {
 public:
  // reportTimerArmed runs after the report timer has been armed.
  WindowProcedureHost(WindowSystem& window, StatusField& status,
                      std::function<void()> reportTimerArmed)
      : window_(window), status_(status), reportTimerArmed_(std::move(reportTimerArmed)) {}

  // With words on, the status field names what a check or an update is doing while the bar moves
  // (checking, erasing, writing, reading back, verifying, restarting). Off, it keeps the tool's
  // written texts and is only emptied while a check runs.
  void DescribeStepsInWords(bool on) { inWords_ = on; }
  bool InWords() const { return inWords_; }
  // The Update button is shown because a procedure offered the update, and nothing hid it since.
  bool UpdateOffered() const { return updateOffered_; }

  void ShowProgress(const ProcedurePlan& plan) override;
  void StepStarted(const ProcedureStep& step) override;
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
  std::string Text(MessageId id) { return LoadString(id).value_or(std::string()); }

  WindowSystem& window_;
  StatusField& status_;
  std::function<void()> reportTimerArmed_;
  bool inWords_ = false;
  bool updating_ = false;
  bool updateOffered_ = false;
};

}  // namespace kq
