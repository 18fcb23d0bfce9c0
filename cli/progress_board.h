#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_texts.h"
#include "procedures/procedure_plan.h"

namespace kq::cli {

// The progress of the readers being worked on, one row each. On a terminal every row is one
// line, redrawn in place: the phase in words, the reader, a bar and the percent. In a log each
// phase a reader enters is one line, without percentages. Silent for --quiet and --json.
// Rows may be driven from several threads.
class ProgressBoard {
 public:
  enum class Mode { kLive, kLog, kSilent };

  ProgressBoard(Mode mode, std::FILE* out, Language language)
      : mode_(mode), out_(out), language_(language) {}
  ~ProgressBoard() { Close(); }

  // A new row for a reader; returns its number.
  int AddRow(std::string reader);
  void SetReader(int row, std::string reader);
  // A procedure starts: its bar goes from 0 to `end`.
  void Start(int row, int end);
  void Enter(int row, Phase phase);
  void MoveTo(int row, int position);
  // Ends the live lines, so that what is printed next starts on a line of its own.
  void Close();

 private:
  struct Row {
    std::string reader;
    int end = 100;
    int position = 0;
    std::optional<Phase> phase;
  };

  std::string LiveText(const Row& row) const;
  void Redraw();

  const Mode mode_;
  std::FILE* const out_;
  const Language language_;
  std::mutex lock_;
  std::vector<Row> rows_;
  int linesOnScreen_ = 0;
};

}  // namespace kq::cli
