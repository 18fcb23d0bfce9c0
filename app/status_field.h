#pragma once

#include <string>
#include <string_view>

#include "ports/window_system.h"

namespace kq {

// What the status field shows, in three parts one below the other: the last result or request
// (or, in its place, the words for the step under way), the facts the last procedure left about
// the tool's records, and, while a close waits for a worker, the notice that the window closes
// by itself. Each part changes alone; the field always shows all of them together.
class StatusField {
 public:
  explicit StatusField(WindowSystem& window) : window_(window) {}

  // A result or a request that holds until the next one; words for a step give way to it.
  void SetText(std::string_view text);
  // What goes on right now; the last text returns with EndStep.
  void ShowStep(std::string_view words);
  void EndStep();
  void SetFacts(std::string facts);
  void SetClosingNotice(std::string notice);

 private:
  void Show();

  WindowSystem& window_;
  std::string text_;
  std::string step_;
  bool stepShown_ = false;
  std::string facts_;
  std::string closingNotice_;
};

}  // namespace kq
