#pragma once

#include <string_view>

namespace kq {

// The languages of the catalogue, in the order its files are compiled in.
enum class Language { kEnglish, kJapanese, kChineseTraditional };

// The language a locale name asks for ("ja_JP.UTF-8", "zh_TW", "C"...): Japanese for ja,
// Traditional Chinese for zh_TW, zh_HK, zh_MO and zh-Hant, English for every other. The window and
// the command-line tool go by this one rule (the Windows program chooses its own texts as
// Windows does).
Language LanguageOfLocale(std::string_view localeName);

// The language the environment asks for: the first of LC_ALL, LC_MESSAGES and LANG that is set
// decides, as it does for other programs; `fallback` (the system's language, where the platform
// names one) when none is.
template <typename Lookup>
Language LanguageOfEnvironment(Lookup lookup, std::string_view fallback = {}) {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(variable);
    if (value != nullptr && *value != '\0')
      return LanguageOfLocale(value);
  }
  return LanguageOfLocale(fallback);
}

}  // namespace kq
