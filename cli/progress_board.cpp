#include "cli/progress_board.h"

#include <algorithm>

namespace kq::cli {
namespace {

constexpr int kBarWidth = 24;

}  // namespace

int ProgressBoard::AddRow(std::string reader) {
  std::lock_guard hold(lock_);
  Row row;
  row.reader = std::move(reader);
  rows_.push_back(std::move(row));
  return static_cast<int>(rows_.size()) - 1;
}

void ProgressBoard::SetReader(int row, std::string reader) {
  std::lock_guard hold(lock_);
  rows_.at(static_cast<std::size_t>(row)).reader = std::move(reader);
}

void ProgressBoard::Start(int row, int end) {
  std::lock_guard hold(lock_);
  Row& r = rows_.at(static_cast<std::size_t>(row));
  r.end = std::max(end, 1);
  r.position = 0;
  r.phase.reset();
  Redraw();
}

void ProgressBoard::Enter(int row, Phase phase) {
  std::lock_guard hold(lock_);
  Row& r = rows_.at(static_cast<std::size_t>(row));
  const bool changed = r.phase != phase;
  r.phase = phase;
  if (mode_ == Mode::kLog && changed) {
    std::fprintf(out_, "%s: %s\n", r.reader.c_str(), std::string(Say(language_, phase)).c_str());
    std::fflush(out_);
  }
  Redraw();
}

void ProgressBoard::MoveTo(int row, int position) {
  std::lock_guard hold(lock_);
  rows_.at(static_cast<std::size_t>(row)).position = position;
  Redraw();
}

void ProgressBoard::Close() {
  std::lock_guard hold(lock_);
  if (linesOnScreen_ > 0) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  linesOnScreen_ = 0;
}

std::string ProgressBoard::LiveText(const Row& row) const {
  const int position = std::clamp(row.position, 0, row.end);
  const int filled = position * kBarWidth / row.end;
  std::string text = row.phase ? std::string(Say(language_, *row.phase)) : std::string();
  text += "  " + row.reader + "  [" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
  const std::string percent = std::to_string(position * 100 / row.end) + "%";
  return text + std::string(4 - std::min<std::size_t>(percent.size(), 4), ' ') + percent;
}

// The cursor stays at the end of the last row, so that the rows can be redrawn from the first.
void ProgressBoard::Redraw() {
  if (mode_ != Mode::kLive || rows_.empty())
    return;
  std::string screen = "\r";
  if (linesOnScreen_ > 1)
    screen += "\x1b[" + std::to_string(linesOnScreen_ - 1) + "A";
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    screen += "\x1b[K" + LiveText(rows_[i]);
    if (i + 1 < rows_.size())
      screen += "\n";
  }
  std::fputs(screen.c_str(), out_);
  std::fflush(out_);
  linesOnScreen_ = static_cast<int>(rows_.size());
}

}  // namespace kq::cli
