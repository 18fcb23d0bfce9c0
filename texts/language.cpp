#include "texts/language.h"

namespace kq {

Language LanguageOfLocale(std::string_view localeName) {
  // "language_TERRITORY.codeset@modifier": the codeset and the modifier do not change the words.
  const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
  if (name.starts_with("ja"))
    return Language::kJapanese;
  for (std::string_view traditional : {"zh_TW", "zh_HK", "zh_MO", "zh-Hant", "zh_Hant"}) {
    if (name.starts_with(traditional))
      return Language::kChineseTraditional;
  }
  return Language::kEnglish;
}

}  // namespace kq
