#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ports/resources.h"
#include "procedures/procedure_host.h"

namespace kq::cli {

struct ShownBox {
  std::string text;
  std::string caption;
};

// The window as the command-line tool shows it: a progress bar on a terminal, plain lines
// otherwise, nothing at all in JSON mode (where the caller reports what was recorded).
class TerminalHost final : public ProcedureHost {
 public:
  enum class Style { kProgressBar, kPlainLines, kSilent };

  TerminalHost(const Resources& resources, Style style, std::FILE* out)
      : resources_(resources), style_(style), out_(out) {}

  void ShowProgress(const ProcedurePlan& plan) override;
  void StepStarted(const ProcedureStep& step) override;
  void StepDone(const ProcedureStep& step) override;
  void HideProgress() override;
  void SetStatusText(std::string_view text) override;
  void RevealStatus() override {}
  void OfferUpdate(bool) override {}
  void EnableUpdate(bool) override {}
  void Suggest(NextAction) override {}
  void ArmReportTimer() override { reportArmed_ = true; }
  std::optional<std::string> LoadString(MessageId id) override { return resources_.LoadString(id); }
  void ShowMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override;

  // Starts a new procedure's record.
  void BeginProcedure();
  // Called with true when the reader's flash starts to change and with false when it holds the
  // verified image again (or the procedure ended): stop requests are held back in between.
  void SetFlashChangeWatcher(std::function<void(bool changing)> watcher) {
    flashChanging_ = std::move(watcher);
  }
  const std::vector<int>& Progress() const { return progress_; }
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  bool ReportArmed() const { return reportArmed_; }
  std::string StatusText() const { return status_; }

 private:
  void MoveTo(int position);
  void DrawBar(int position);
  void EndBar();

  const Resources& resources_;
  Style style_;
  std::FILE* out_;
  int high_ = 100;
  bool barOpen_ = false;
  bool reportArmed_ = false;
  std::vector<int> progress_;
  std::vector<ShownBox> boxes_;
  std::string status_;
  std::function<void(bool)> flashChanging_;
};

}  // namespace kq::cli
