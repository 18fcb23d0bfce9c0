#pragma once

#include <string>
#include <string_view>

#include "procedures/procedure_plan.h"
#include "res/string_table.h"

namespace kq::cli {

// The languages the tool's own lines come in.
enum class Language { kEnglish, kJapanese, kChineseTraditional };

// The language a locale name asks for ("ja_JP.UTF-8", "zh_TW", "C"...): the first of LC_ALL,
// LC_MESSAGES and LANG that is set decides, as it does for other programs. Chinese other than
// Taiwan's and Hong Kong's, and every language without texts here, get English.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The language this process's environment asks for.
Language TerminalLanguage();

// The string table of the window's texts in that language (the message texts of JSON results).
LanguageId StringTableLanguage(Language language);

// The lines the command-line tool says in its own words.
enum class Line {
  kUpdateComplete,
  kRestoreComplete,
  kUpToDate,
  kUpdateOffered,  // {command}
  kInterrupted,    // {command}
  kReaderFirmware,
  kCarriedFirmware,
  kConfirmUpdate,   // {reader} {from} {to}
  kConfirmRestore,  // {reader} {file}
  kCancelled,
  kNoReader,
  kChooseJournal,
  kWhichOne,              // {count}
  kRestoreDowngrades,     // {from} {to}
  kRestoreGivesIdentity,  // {serial} {own}
};

std::string_view Say(Language language, Line line);
// What a step does, in words: "erasing", "verifying"...
std::string_view Say(Language language, Phase phase);
// The text with each {name} replaced by its value.
std::string Fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace kq::cli
