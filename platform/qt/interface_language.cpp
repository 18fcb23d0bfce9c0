/*
 * Maps a POSIX locale name to one of three interface languages. The session language comes from
 * the first non-empty value of LC_ALL, LC_MESSAGES and LANG; the lookup is passed in, and an
 * overload uses getenv for the real environment.
 */
#include "platform/qt/interface_language.h"

#include <cstdlib>
#include <string>

namespace kq {
namespace {

// "language_TERRITORY.codeset@modifier": the codeset and the modifier do not change the language.
struct LocaleParts {
  std::string_view language;
  std::string_view territory;
};

LocaleParts SplitLocale(std::string_view name) {
  // Cuts at the first '.' or '@'; with neither, find returns npos and substr keeps the whole name,
  // so "ja_JP.UTF-8" becomes "ja_JP".
  name = name.substr(0, name.find_first_of(".@"));
  const std::size_t underscore = name.find('_');
  if (underscore == std::string_view::npos)
    return {name, {}};
  return {name.substr(0, underscore), name.substr(underscore + 1)};
}

}  // namespace

LanguageId InterfaceLanguageForLocale(std::string_view localeName) {
  const LocaleParts parts = SplitLocale(localeName);
  if (parts.language == "zh" && (parts.territory == "TW" || parts.territory == "HK"))
    return kLanguageChineseTaiwan;
  if (parts.language == "ja")
    return kLanguageJapanese;
  return kLanguageEnglishUs;
}

LanguageId InterfaceLanguageFromEnvironment(const EnvironmentLookup& lookup) {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(variable);
    // A variable that is set but empty counts as unset, so the search moves on to the next one.
    if (value != nullptr && *value != '\0')
      return InterfaceLanguageForLocale(value);
  }
  return kLanguageEnglishUs;
}

LanguageId InterfaceLanguageFromEnvironment() {
  return InterfaceLanguageFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace kq
