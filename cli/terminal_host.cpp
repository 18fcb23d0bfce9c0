#include "cli/terminal_host.h"

namespace kq::cli {

TerminalHost::TerminalHost(const Resources& resources, ProgressBoard* board, std::string reader)
    : resources_(resources), board_(board) {
  if (board_ != nullptr)
    row_ = board_->AddRow(std::move(reader));
}

void TerminalHost::BeginProcedure() {
  progress_.clear();
}

void TerminalHost::Retire() {
  if (board_ != nullptr)
    board_->Retire(row_);
}

void TerminalHost::SetReader(std::string reader) {
  if (board_ != nullptr)
    board_->SetReader(row_, std::move(reader));
}

void TerminalHost::ShowProgress(const ProcedurePlan& plan) {
  if (board_ != nullptr)
    board_->Start(row_, plan.end);
  MoveTo(0);
}

void TerminalHost::StepStarted(const ProcedureStep& step) {
  if (board_ != nullptr)
    board_->Enter(row_, step.phase);
  const bool changes = step.phase == Phase::kErase || step.phase == Phase::kWrite;
  if (changes && flashChanging_)
    flashChanging_(true);
}

void TerminalHost::StepDone(const ProcedureStep& step) {
  MoveTo(step.position);
}

void TerminalHost::HideProgress() {
  if (board_ != nullptr)
    board_->Finish(row_);
  if (flashChanging_)
    flashChanging_(false);
}

void TerminalHost::MoveTo(int position) {
  progress_.push_back(position);
  if (board_ != nullptr)
    board_->MoveTo(row_, position);
}

}  // namespace kq::cli
