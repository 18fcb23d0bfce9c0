#include "texts/words.h"

#include "texts/catalogue_data.h"

namespace kq {

static_assert(static_cast<std::size_t>(Language::kChineseTraditional) + 1 == kCatalogueLanguages,
              "every language of the catalogue has a Language, in the order of its files");

std::string_view Words(Language language, TextId text) {
  return kCatalogue[static_cast<std::size_t>(language)][static_cast<std::size_t>(text)];
}

std::string Words(Language language, TextId text, TextValues values) {
  return Fill(Words(language, text), values);
}

std::string Fill(std::string_view text, TextValues values) {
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
