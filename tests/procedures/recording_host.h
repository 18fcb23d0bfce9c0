#pragma once

#include <optional>
#include <string>
#include <vector>

#include "procedures/procedure_host.h"
#include "res/string_table.h"

namespace kq::testing {

struct ShownMessageBox {
  std::string text;
  std::string caption;
  MessageBoxIcon icon;
  bool operator==(const ShownMessageBox&) const = default;
};

// A window as the procedures see it, recording what the user would see. Nothing is shown until a
// procedure shows it; a field never touched stays unset.
class RecordingHost : public ProcedureHost {
 public:
  explicit RecordingHost(LanguageId language = kLanguageEnglishUs) : language_(language) {}

  void ShowProgress(const ProcedurePlan& plan) override {
    progressEnd = plan.end;
    progress.push_back(0);
    progressShown = true;
  }
  void StepStarted(const ProcedureStep& step) override { phases.push_back(step.phase); }
  void StepDone(const ProcedureStep& step) override { progress.push_back(step.position); }
  void HideProgress() override { progressShown = false; }
  void SetStatusText(std::string_view text) override { status = std::string(text); }
  void RevealStatus() override { statusRevealed = true; }
  void OfferUpdate(bool offered) override { updateOffered = offered; }
  void EnableUpdate(bool enabled) override { updateEnabled = enabled; }
  void Suggest(NextAction action) override { suggested = action; }
  void ArmReportTimer() override { ++reportTimerArmed; }
  std::optional<std::string> LoadString(MessageId id) override {
    return LoadStringFor(language_, id);
  }
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override {
    boxes.push_back({std::string(text), std::string(caption), icon});
  }

  bool UpdateShown() const { return updateOffered.value_or(false); }
  bool UpdateUsable() const { return UpdateShown() && updateEnabled == true; }
  std::string Status() const { return status.value_or(std::string()); }

  void ClearRecord() {
    progress.clear();
    phases.clear();
    boxes.clear();
    reportTimerArmed = 0;
  }

  int progressEnd = -1;
  std::vector<int> progress;
  std::vector<Phase> phases;
  bool progressShown = false;
  std::optional<std::string> status;
  bool statusRevealed = false;
  std::optional<bool> updateOffered;
  std::optional<bool> updateEnabled;
  std::optional<NextAction> suggested;
  int reportTimerArmed = 0;
  std::vector<ShownMessageBox> boxes;

 private:
  LanguageId language_;
};

}  // namespace kq::testing
