#pragma once

#include <functional>
#include <string_view>

#include "res/string_table.h"

namespace kq {

// The language the program speaks for a POSIX locale name ("zh_TW.UTF-8", "ja_JP", "C"):
// Traditional Chinese for Taiwan and Hong Kong, Japanese for Japanese, English for every other
// locale, which the program has no texts for.
LanguageId InterfaceLanguageForLocale(std::string_view localeName);

// Looks up an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The interface language of the user's session: the locale that the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names, as for any program's messages.
LanguageId InterfaceLanguageFromEnvironment(const EnvironmentLookup& lookup);
LanguageId InterfaceLanguageFromEnvironment();

}  // namespace kq
