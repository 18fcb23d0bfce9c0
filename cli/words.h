#pragma once

#include <string_view>

#include "cli/cli_texts.h"

namespace kq::cli {

// One text of the tool in each of its languages.
struct Words {
  std::string_view english;
  std::string_view japanese;
  std::string_view chinese;

  constexpr std::string_view In(Language language) const {
    switch (language) {
      case Language::kJapanese:
        return japanese;
      case Language::kChineseTraditional:
        return chinese;
      case Language::kEnglish:
        break;
    }
    return english;
  }
};

}  // namespace kq::cli
