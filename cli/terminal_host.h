#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/progress_board.h"
#include "ports/resources.h"
#include "procedures/procedure_host.h"

namespace kq::cli {

// The window as the command-line tool shows it: the progress of its procedures goes to a row of
// a progress board; the window's status texts and message boxes are not shown (the tool says the
// outcome in its own words once the command ends).
class TerminalHost final : public ProcedureHost {
 public:
  // Without a board, nothing is shown.
  explicit TerminalHost(const Resources& resources, ProgressBoard* board = nullptr,
                        std::string reader = "reader");

  void ShowProgress(const ProcedurePlan& plan) override;
  void StepStarted(const ProcedureStep& step) override;
  void StepDone(const ProcedureStep& step) override;
  void HideProgress() override;
  void SetStatusText(std::string_view) override {}
  void RevealStatus() override {}
  void OfferUpdate(bool) override {}
  void EnableUpdate(bool) override {}
  void Suggest(NextAction) override {}
  void ArmReportTimer() override {}
  std::optional<std::string> LoadString(MessageId id) override { return resources_.LoadString(id); }
  void ShowMessageBox(std::string_view, std::string_view, MessageBoxIcon) override {}
  // Journals that may be a blank reader's are chosen as the command allows: by the chooser it
  // set (a question at the terminal), or not at all.
  std::optional<std::size_t> ChooseJournal(
      const std::vector<JournalCandidate>& candidates) override {
    return chooser_ ? chooser_(candidates) : std::nullopt;
  }
  void SetJournalChooser(
      std::function<std::optional<std::size_t>(const std::vector<JournalCandidate>&)> chooser) {
    chooser_ = std::move(chooser);
  }

  // Starts a new procedure's record.
  void BeginProcedure();
  // Its progress is shown no more (the reader is left alone from now on).
  void Retire();
  // Names the reader the progress is about, once it is known.
  void SetReader(std::string reader);
  // Called with true when the reader's flash starts to change and with false when it holds the
  // verified image again (or the procedure ended): stop requests are held back in between.
  void SetFlashChangeWatcher(std::function<void(bool changing)> watcher) {
    flashChanging_ = std::move(watcher);
  }
  const std::vector<int>& Progress() const { return progress_; }

 private:
  void MoveTo(int position);

  const Resources& resources_;
  ProgressBoard* board_;
  int row_ = -1;
  std::vector<int> progress_;
  std::function<void(bool)> flashChanging_;
  std::function<std::optional<std::size_t>(const std::vector<JournalCandidate>&)> chooser_;
};

}  // namespace kq::cli
