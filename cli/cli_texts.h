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

// ---- The lines of the command line's flow: progress, update --all's question, mistakes in the
// command line. ----

enum class FlowLine {
  kStopped,              // a progress row whose procedure ended short of its end
  kReadersNeedUpdate,    // {count} {found} {to}
  kConfirmUpdateThem,    // update --all, after the readers that need it
  kFromInterrupted,      // what a reader holds: an update that was cut off
  kFromDamaged,          // {versions}
  kUsage,                // {usage}
  kUnknownCommandGuess,  // {word} {guess}
  kUnknownCommand,       // {word} {commands}
  kNoCommand,            // {commands}
  kValueBeforeCommand,   // {option} {expects}
  kUnknownOptionGuess,   // {word} {guess}
  kUnknownOption,        // {command} {word}
  kMissingValue,         // {option} {expects}
  kBadValue,             // {option} {expects} {value}
  kUnexpectedWord,       // {command} {word}
  kMissingFile,          // {command} {expects}
  kExpectsEmulatorFile,
  kExpectsTraceFile,
  kExpectsFolder,
  kExpectsReaderIndex,
  kExpectsSerial,
  kExpectsPort,
  kExpectsJournal,
  kExpectsFileToWrite,
  kExpectsImageToRead,
  kReaderOptionsFor,  // --reader/--serial/--port given to a command that takes none
  kOneReaderOption,
  kJournalFor,
  kJournalNotWithAll,
  kAllWithReader,
  kTraceDataWithTrace,
  kTableReader,  // update --all's table: its headings and results
  kTableBefore,
  kTableAfter,
  kTableResult,
  kResultUpdated,
  kResultUpToDate,
  kResultFailed,
};

std::string_view Say(Language language, FlowLine line);

}  // namespace kq::cli
