#include "cli/terminal_host.h"

#include <algorithm>

namespace kq::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

void TerminalHost::BeginProcedure() {
  progress_.clear();
  reportArmed_ = false;
}

void TerminalHost::ShowProgress(const ProcedurePlan& plan) {
  high_ = std::max(plan.end, 1);
  MoveTo(0);
}

void TerminalHost::StepStarted(const ProcedureStep& step) {
  const bool changes = step.phase == Phase::kErase || step.phase == Phase::kWrite;
  if (changes && flashChanging_)
    flashChanging_(true);
}

void TerminalHost::StepDone(const ProcedureStep& step) {
  MoveTo(step.position);
  if (step.phase == Phase::kVerify && flashChanging_)
    flashChanging_(false);
}

void TerminalHost::HideProgress() {
  EndBar();
  if (flashChanging_)
    flashChanging_(false);
}

void TerminalHost::MoveTo(int position) {
  progress_.push_back(position);
  if (style_ == Style::kProgressBar) {
    DrawBar(position);
  } else if (style_ == Style::kPlainLines) {
    std::fprintf(out_, "progress %d/%d\n", position, high_);
  }
}

void TerminalHost::DrawBar(int position) {
  const int filled = std::clamp(position * kBarWidth / high_, 0, kBarWidth);
  std::fprintf(out_, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, ' ').c_str(), position * 100 / high_);
  std::fflush(out_);
  barOpen_ = true;
}

void TerminalHost::EndBar() {
  if (!barOpen_)
    return;
  std::fputc('\n', out_);
  barOpen_ = false;
}

void TerminalHost::SetStatusText(std::string_view text) {
  status_ = std::string(text);
  if (style_ == Style::kSilent)
    return;
  EndBar();
  std::fprintf(out_, "%s\n", status_.c_str());
}

void TerminalHost::ShowMessageBox(std::string_view text, std::string_view caption, MessageBoxIcon) {
  boxes_.push_back({std::string(text), std::string(caption)});
  if (style_ == Style::kSilent)
    return;
  EndBar();
  if (caption.empty()) {
    std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
  } else {
    std::fprintf(out_, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
}

}  // namespace kq::cli
