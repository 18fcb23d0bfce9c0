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

  void ShowProgress(const ProcedurePlan& plan) override {
    Hop([&] { target_.ShowProgress(plan); });
  }
  void StepStarted(const ProcedureStep& step) override {
    Hop([&] { target_.StepStarted(step); });
  }
  void StepDone(const ProcedureStep& step) override {
    Hop([&] { target_.StepDone(step); });
  }
  void HideProgress() override {
    Hop([&] { target_.HideProgress(); });
  }
  void SetStatusText(std::string_view text) override {
    Hop([&] { target_.SetStatusText(text); });
  }
  void RevealStatus() override {
    Hop([&] { target_.RevealStatus(); });
  }
  void OfferUpdate(bool offered) override {
    Hop([&] { target_.OfferUpdate(offered); });
  }
  void EnableUpdate(bool enabled) override {
    Hop([&] { target_.EnableUpdate(enabled); });
  }
  void Suggest(NextAction action) override {
    Hop([&] { target_.Suggest(action); });
  }
  void ArmReportTimer() override {
    Hop([&] { target_.ArmReportTimer(); });
  }
  std::optional<std::string> LoadString(MessageId id) override {
    std::optional<std::string> text;
    Hop([&] { text = target_.LoadString(id); });
    return text;
  }
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override {
    Hop([&] { target_.ShowMessageBox(text, caption, icon); });
  }
  bool AskYesNo(std::string_view text, std::string_view caption) override {
    bool yes = false;
    Hop([&] { yes = target_.AskYesNo(text, caption); });
    return yes;
  }

 private:
  template <typename Call>
  void Hop(Call call) {
    window_.RunOnWindowThread(call);
  }

  WindowSystem& window_;
  ProcedureHost& target_;
};

}  // namespace kq
