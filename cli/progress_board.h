#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_texts.h"
#include "platform/common/notice_line.h"
#include "procedures/procedure_plan.h"

namespace kq::cli {

// The progress of the readers being worked on, one row each. On a terminal every row is one
// line, redrawn in place: the phase in words, the reader, a bar and the percent, fitted to the
// terminal's width (the bar shrinks first, then the words; a line never wraps). A procedure that
// ends before its bar is full shows that it stopped. In a log each phase a reader enters is one
// line, without percentages. Silent for --quiet and --json. Rows may be driven from several
// threads.
class ProgressBoard {
 public:
  enum class Mode { kLive, kLog, kSilent };

  // `columns` tells the terminal's width at each redraw (0: unknown, taken as 80).
  ProgressBoard(Mode mode, std::FILE* out, Language language, std::function<int()> columns = {})
      : mode_(mode), out_(out), language_(language), columns_(std::move(columns)) {}
  ~ProgressBoard() { Close(); }

  // A new row for a reader; returns its number.
  int AddRow(std::string reader);
  void SetReader(int row, std::string reader);
  // A procedure starts: its bar goes from 0 to `end`.
  void Start(int row, int end);
  void Enter(int row, Phase phase);
  void MoveTo(int row, int position);
  // The procedure ended; short of the bar's end it stopped, and the row says so.
  void Finish(int row);
  // The row is drawn no more.
  void Retire(int row);
  // Ends the live lines, so that what is printed next starts on a line of its own.
  void Close();

  // The live lines on the screen and the terminal's width, shared with whoever prints notices
  // between redraws: a notice that clears the lines sets their count to 0, and the next redraw
  // starts below the notice.
  LiveProgress* Live() { return &live_; }

 private:
  struct Row {
    std::string reader;
    int end = 100;
    int position = 0;
    std::optional<Phase> phase;
    bool stopped = false;
    bool retired = false;
  };

  std::string LiveText(const Row& row, int columns) const;
  int Columns() const;
  void Redraw();

  const Mode mode_;
  std::FILE* const out_;
  const Language language_;
  const std::function<int()> columns_;
  std::mutex lock_;
  std::vector<Row> rows_;
  LiveProgress live_;
};

}  // namespace kq::cli
