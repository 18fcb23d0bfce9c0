/*
 * Maps a procedure's failure value to what the tool says about it and what it advises next, from
 * one table. WordsForFailure and JournalFinishes both scan that table by id, so the first row with
 * an id decides for both, and an id without a row counts as no failure.
 */
#include "cli/failure_words.h"

namespace kq::cli {
namespace {

struct FailureRow {
  MessageId id;
  TextId what;
  TextId next;
};

// The third column also drives JournalFinishes: only the erase, write, read-back and verify rows
// advise kFinishWithJournal.
constexpr FailureRow kFailures[] = {
    {msg::kConnectDevice, TextId::kNoCardReader, TextId::kPlugInAndRetry},
    {msg::kDeviceNotFound, TextId::kReaderGone, TextId::kReplugAndRetry},
    {msg::kBlockReadFailed, TextId::kConfigUnreadable, TextId::kReplugAndRetry},
    {msg::kSectionReadFailed, TextId::kFirmwareUnreadable, TextId::kReplugAndRetry},
    {msg::kEraseFailed, TextId::kEraseFailed, TextId::kFinishWithJournal},
    {msg::kWriteFailed, TextId::kWriteFailed, TextId::kFinishWithJournal},
    {msg::kReadBackFailed, TextId::kReadBackFailed, TextId::kFinishWithJournal},
    {msg::kVerifyFailed, TextId::kVerifyFailed, TextId::kFinishWithJournal},
    // The restart is the last command, after the written image was read back and compared
    // equal; a controller that restarts before its answer arrives looks the same to the tool.
    {msg::kResetFailed, TextId::kRestartUnconfirmed, TextId::kReplugToRestart},
    {msg::kNewChip, TextId::kNewChip, TextId::kRestoreABackup},
    {msg::kJournalFailed, TextId::kJournalNotSaved, TextId::kMakeStateWritable},
    {msg::kReaderBeingUpdated, TextId::kAnotherUpdating, TextId::kWaitAndRetry},
    {msg::kReaderInUse, TextId::kAnotherChecking, TextId::kWaitAndRetry},
    {msg::kNotTheCheckedReader, TextId::kNotTheCheckedReader, TextId::kRunAgain},
    {msg::kJournalNotChosen, TextId::kJournalsUnproven, TextId::kChooseJournalOption},
};

}  // namespace

FailureWords WordsForFailure(MessageId id, Language language) {
  for (const FailureRow& row : kFailures) {
    if (row.id == id) {
      // The advice is looked up twice: once in the person's language, and always in English for
      // the JSON output.
      return {std::string(Words(language, row.what)), std::string(Words(language, row.next)),
              std::string(Words(Language::kEnglish, row.next))};
    }
  }
  // An id with no row gives three empty strings.
  return {};
}

bool JournalFinishes(MessageId id) {
  for (const FailureRow& row : kFailures) {
    if (row.id == id)
      return row.next == TextId::kFinishWithJournal;
  }
  // Ids without a row are not journal-finishable.
  return false;
}

}  // namespace kq::cli
