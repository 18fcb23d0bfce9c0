#include "procedures/text_fill.h"

namespace kq {

std::string FillFields(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  while (!text.empty()) {
    const auto open = text.find('{');
    filled += text.substr(0, open);
    if (open == std::string_view::npos)
      break;
    text.remove_prefix(open);
    const auto close = text.find('}');
    bool replaced = false;
    if (close != std::string_view::npos) {
      const std::string_view name = text.substr(1, close - 1);
      for (const auto& [key, value] : values) {
        if (key == name) {
          filled += value;
          text.remove_prefix(close + 1);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      filled += '{';
      text.remove_prefix(1);
    }
  }
  return filled;
}

}  // namespace kq
