#include "cli/progress_board.h"

#include <algorithm>

#include "cli/display_width.h"

namespace kq::cli {
namespace {

constexpr int kWidestBar = 24;
constexpr int kNarrowestBar = 8;
constexpr int kFewestPhaseColumns = 8;
constexpr int kColumnsWhenUnknown = 80;
// A line that fills the last column wraps on some terminals, and so does one that the terminal's
// echo of Ctrl-C ("^C") runs past the end: a notice could then no longer clear it.
constexpr int kColumnsLeftFree = 3;

std::string Bar(int position, int end, int width) {
  const int filled = position * width / end;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(width - filled), ' ') + "]";
}

std::string PaddedPercent(int position, int end) {
  const std::string percent = std::to_string(position * 100 / end) + "%";
  return std::string(4 - std::min<std::size_t>(percent.size(), 4), ' ') + percent;
}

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
  r.stopped = false;
  Redraw();
}

void ProgressBoard::Enter(int row, Phase phase) {
  std::lock_guard hold(lock_);
  Row& r = rows_.at(static_cast<std::size_t>(row));
  const bool changed = r.phase != phase;
  r.phase = phase;
  if (mode_ == Mode::kLog && changed) {
    std::fprintf(out_, "%s: %s\n", r.reader.c_str(),
                 std::string(Words(language_, PhaseWords(phase))).c_str());
    std::fflush(out_);
  }
  Redraw();
}

void ProgressBoard::MoveTo(int row, int position) {
  std::lock_guard hold(lock_);
  rows_.at(static_cast<std::size_t>(row)).position = position;
  Redraw();
}

void ProgressBoard::Finish(int row) {
  std::lock_guard hold(lock_);
  Row& r = rows_.at(static_cast<std::size_t>(row));
  if (!r.phase || r.position >= r.end)
    return;
  r.stopped = true;
  Redraw();
}

void ProgressBoard::Retire(int row) {
  std::lock_guard hold(lock_);
  rows_.at(static_cast<std::size_t>(row)).retired = true;
}

void ProgressBoard::Close() {
  std::lock_guard hold(lock_);
  if (live_.lines.exchange(0) > 0) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
}

int ProgressBoard::Columns() const {
  const int columns = columns_ ? columns_() : 0;
  return columns > 0 ? columns : kColumnsWhenUnknown;
}

// "<phase>  <reader>  [<bar>] <percent>" in fewer columns than the terminal has. The bar gives way
// first, down to a few columns, then the phase's words, then the reader's name; the percent stays.
std::string ProgressBoard::LiveText(const Row& row, int columns) const {
  const int position = std::clamp(row.position, 0, row.end);
  const std::string end = row.stopped ? std::string(Words(language_, TextId::kProgressStopped))
                                      : PaddedPercent(position, row.end);
  std::string phase =
      row.phase ? std::string(Words(language_, PhaseWords(*row.phase))) : std::string();
  std::string reader = row.reader;
  const int room = columns - kColumnsLeftFree;
  const auto widthWithout = [&] {
    return DisplayWidth(phase) + 2 + DisplayWidth(reader) + 2 + 2 + 1 + DisplayWidth(end);
  };
  int bar = std::clamp(room - widthWithout(), kNarrowestBar, kWidestBar);
  if (widthWithout() + bar > room)
    phase = Shortened(
        phase, std::max(kFewestPhaseColumns, room - (widthWithout() - DisplayWidth(phase)) - bar));
  if (widthWithout() + bar > room)
    reader = Shortened(reader, std::max(0, room - (widthWithout() - DisplayWidth(reader)) - bar));
  std::string text = phase + "  " + reader + "  ";
  if (widthWithout() + bar <= room)
    text += Bar(position, row.end, bar) + " ";
  text += end;
  return std::string(FittingStart(text, room));
}

// The cursor stays at the end of the last row, so that the rows can be redrawn from the first.
// A notice printed between two redraws has cleared the rows (the count is 0 then): the rows are
// drawn again below it.
void ProgressBoard::Redraw() {
  if (mode_ != Mode::kLive)
    return;
  std::vector<const Row*> shown;
  for (const Row& row : rows_) {
    if (!row.retired)
      shown.push_back(&row);
  }
  if (shown.empty())
    return;
  const int columns = Columns();
  live_.columns.store(columns);
  const int onScreen = live_.lines.load();
  std::string screen = "\r";
  if (onScreen > 1)
    screen += "\x1b[" + std::to_string(onScreen - 1) + "A";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    screen += "\x1b[K" + LiveText(*shown[i], columns);
    if (i + 1 < shown.size())
      screen += "\n";
  }
  // Rows retired since the last redraw leave lines below: cleared.
  screen += "\x1b[J";
  std::fwrite(screen.data(), 1, screen.size(), out_);
  std::fflush(out_);
  live_.lines.store(static_cast<int>(shown.size()));
}

}  // namespace kq::cli
