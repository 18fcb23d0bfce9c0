#include "app/status_field.h"

#include <utility>

#include "app/window_ids.h"

namespace kq {
namespace {

void AppendLine(std::string& text, const std::string& line) {
  if (line.empty())
    return;
  if (!text.empty())
    text += "\r\n";
  text += line;
}

}  // namespace

void StatusField::SetText(std::string_view text) {
  text_ = std::string(text);
  stepShown_ = false;
  Show();
}

void StatusField::ShowStep(std::string_view words) {
  step_ = std::string(words);
  stepShown_ = true;
  Show();
}

void StatusField::EndStep() {
  if (!stepShown_)
    return;
  stepShown_ = false;
  Show();
}

void StatusField::SetFacts(std::string facts) {
  if (facts == facts_)
    return;
  facts_ = std::move(facts);
  Show();
}

void StatusField::SetClosingNotice(std::string notice) {
  if (notice == closingNotice_)
    return;
  closingNotice_ = std::move(notice);
  Show();
}

void StatusField::Show() {
  std::string shown = stepShown_ ? step_ : text_;
  AppendLine(shown, facts_);
  AppendLine(shown, closingNotice_);
  window_.SetControlText(static_cast<int>(ControlId::kStatus), shown);
}

}  // namespace kq
