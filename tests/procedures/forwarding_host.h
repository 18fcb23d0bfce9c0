#pragma once

#include "procedures/procedure_host.h"

namespace kq::testing {

// Passes every call on to another host; tests override the calls they want to watch.
class ForwardingHost : public ProcedureHost {
 public:
  explicit ForwardingHost(ProcedureHost& target) : target_(target) {}

  void ShowProgress(const ProcedurePlan& plan) override { target_.ShowProgress(plan); }
  void StepStarted(const ProcedureStep& step) override { target_.StepStarted(step); }
  void StepDone(const ProcedureStep& step) override { target_.StepDone(step); }
  void HideProgress() override { target_.HideProgress(); }
  void SetStatusText(std::string_view text) override { target_.SetStatusText(text); }
  void RevealStatus() override { target_.RevealStatus(); }
  void OfferUpdate(bool offered) override { target_.OfferUpdate(offered); }
  void EnableUpdate(bool enabled) override { target_.EnableUpdate(enabled); }
  void Suggest(NextAction action) override { target_.Suggest(action); }
  void ArmReportTimer() override { target_.ArmReportTimer(); }
  std::optional<std::string> LoadString(MessageId id) override { return target_.LoadString(id); }
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override {
    target_.ShowMessageBox(text, caption, icon);
  }

 private:
  ProcedureHost& target_;
};

}  // namespace kq::testing
