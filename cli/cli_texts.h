#pragma once

#include <string>
#include <string_view>

#include "platform/common/stop_guard.h"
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
  kInterruptedRestore,    // {command}
  kRestoreNamesNobody,    // {serial}
};

std::string_view Say(Language language, Line line);

// --- The words of failures, advice, listings and notices (errors, hints, list, backups, image,
// parts, the reader's name, Ctrl-C). Kept apart from Line so that each block grows on its own.
enum class Phrase {
  // Line beginnings.
  kErrorPrefix,
  kHintPrefix,
  kNotePrefix,
  // How results name a reader.
  kReaderLabel,        // {index}
  kReaderLabelSerial,  // {index} {serial}
  // What failed, and what to do next.
  kNoCardReader,
  kPlugInAndRetry,
  kReaderGone,
  kReplugAndRetry,
  kConfigUnreadable,
  kFirmwareUnreadable,
  kEraseFailed,
  kWriteFailed,
  kReadBackFailed,
  kVerifyFailed,
  kFinishWithJournal,
  kRestartUnconfirmed,
  kReplugToRestart,
  kNewChip,
  kRestoreABackup,
  kBackupsKeptIn,  // {folder}
  kJournalNotSaved,
  kMakeStateWritable,  // {folder}
  kAnotherUpdating,
  kAnotherChecking,
  kWaitAndRetry,
  kNotTheCheckedReader,
  kRunAgain,
  kJournalsUnproven,
  kChooseJournalOption,
  kOneJournalUnproven,
  kJournalsUnprovenCount,  // {count}
  kFinishChosenJournal,    // {command}
  kNoReaderWithIndex,      // {index} {found}
  kNoReaderWithSerial,     // {serial} {found}
  kNoReaderAtPort,         // {port} {found}
  kListShowsReaders,
  kSeveralWithSerial,  // {count} {serial} {readers}
  kSeveralAtPort,      // {count} {port} {readers}
  kNameOneByIndex,
  kReaderBusy,
  kReaderBusyPid,         // {pid}
  kFinishWithJournalRun,  // {command}
  kReaderAsItWas,         // {command}
  kVersionUnreadable,
  kImageMissing,
  kReinstall,
  kNeedsYes,  // {command}
  kUseYes,
  kFileExists,  // {file}
  kForceOrAnotherFile,
  kCannotWrite,  // {file} {reason}
  kWritableFolder,
  kCutOffNoDump,
  kFinishUpdateFirst,    // {command}
  kWroteDump,            // {reader} {length} {file}
  kCannotRead,           // {file} {reason}
  kLargerThanStorage,    // {file}
  kRestoreRefused,       // {file} {problem}
  kNothingWrittenAfter,  // {problem}
  kBackupDamaged,
  kAnotherIdentity,  // {file} {serial} {own}
  kForceSharedIdentity,
  kRestoreFileFacts,   // {file} {serial} {versions}
  kReaderNowFacts,     // {reader} {serial}
  kReaderNowFactsFw2,  // {reader} {serial} {fw2}
  kFromInterrupted,
  kFromDamaged,  // {versions}
  kDamagedCode,
  kStopAdviceUpdate,   // {command}
  kStopAdviceRestore,  // {command}
  kForceNewIdentity,
  kRestoreTheFileAgain,
  kFromInterruptedRestore,
  // Rights.
  kNoRightsLinux,
  kNoRightsDetailLocks,
  kNoAccessLinux,  // {device} {reason}
  kNoAccessDetailLinux,
  kRunAsRoot,  // {pkexec} {sudo}
  kNoRightsWindows,
  kRunAsAdministrator,  // {command}
  // list
  kListHeadDevice,
  kListHeadUsb,
  kListHeadSerial,
  kListHeadStorage,
  kListHeadFlash,
  kStorageSpi,
  kStorageSectors,
  kFlashUnknown,
  kMakerAndSize,  // {maker} {size}
  kSizeUnknown,
  kStateBusy,
  kStateInterrupted,
  kStateBlank,
  // backups
  kBackupsHeadTime,
  kBackupsHeadFlash,
  kBackupsHeadChecksum,
  kBackupsHeadFile,
  kIntact,
  kDamaged,
  kNoChecksum,
  kUnreadable,
  kNotOurs,
  kNoBackups,          // {folder}
  kNoEmulatedBackups,  // {folder} {other}
  kNoRealBackups,      // {folder} {other}
  // image
  kCarriedImage,     // {length} {fw1} {fw2}
  kCarriedVersions,  // {fw1} {fw2}
  // parts
  kPartsHeadRow,
  kPartsHeadMaker,
  kPartsHeadPart,
  kPartsHeadSize,
  kPartsHeadIdentification,
  kPartsHeadPage,
  kPartsHeadStatus,
  kPartsHeadRead,
  kPartsHeadProgram,
  kPartsHeadErase,
  kPartUnknownMaker,
  kPartOthersOfMaker,  // {maker}
  kPartNeverIdentified,
  kAnyOtherMaker,
  kAnyOtherDevice,  // {makers}
  kOr,
  kPollColumns,
  // The journals a reader may be the owner of.
  kJournalsHeadJournal,
  kJournalsHeadReader,
  kJournalsHeadPort,
  kJournalsHeadStopped,
  kAnotherUsersFolder,
  // Ctrl-C notices: what the stop guard prints from its handler.
  kStopHeldBack,
  kStopped,
  kStopBeforeAdvice,
};
inline constexpr std::size_t kPhraseCount = static_cast<std::size_t>(Phrase::kStopBeforeAdvice) + 1;

std::string_view Say(Language language, Phrase phrase);
// The phrase with each {name} replaced by its value.
std::string Say(Language language, Phrase phrase,
                std::initializer_list<std::pair<std::string_view, std::string_view>> values);
// The Ctrl-C notices in that language, for the stop guard (texts that live as long as the
// program: its handler reads them).
const StopTexts& StopTextsIn(Language language);
// --- end of the phrases' block.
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
