#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "procedures/procedure_host.h"

namespace kq {

// A main window that nobody looks at: the procedures run exactly as under a real host, but
// progress, texts and message boxes go nowhere and nothing is remembered. Texts come from the
// English table. Serves the benchmark (the timing holds the tool's work only) and the fuzzers
// (an input's run grows nothing however often it calls).
class SilentHost final : public ProcedureHost {
 public:
  void ShowProgress(const ProcedurePlan&) override {}
  void StepDone(const ProcedureStep&) override {}
  void HideProgress() override {}
  void SetStatusText(std::string_view) override {}
  void RevealStatus() override {}
  void OfferUpdate(bool) override {}
  void EnableUpdate(bool) override {}
  void Suggest(NextAction) override {}
  void ArmReportTimer() override {}
  std::optional<std::string> LoadString(MessageId id) override;
  void ShowMessageBox(std::string_view, std::string_view, MessageBoxIcon) override {}
};

}  // namespace kq
