#include "cli/failure_words.h"

namespace kq::cli {
namespace {

struct FailureRow {
  MessageId id;
  Phrase what;
  Phrase next;
};

constexpr FailureRow kFailures[] = {
    {msg::kConnectDevice, Phrase::kNoCardReader, Phrase::kPlugInAndRetry},
    {msg::kDeviceNotFound, Phrase::kReaderGone, Phrase::kReplugAndRetry},
    {msg::kBlockReadFailed, Phrase::kConfigUnreadable, Phrase::kReplugAndRetry},
    {msg::kSectionReadFailed, Phrase::kFirmwareUnreadable, Phrase::kReplugAndRetry},
    {msg::kEraseFailed, Phrase::kEraseFailed, Phrase::kFinishWithJournal},
    {msg::kWriteFailed, Phrase::kWriteFailed, Phrase::kFinishWithJournal},
    {msg::kReadBackFailed, Phrase::kReadBackFailed, Phrase::kFinishWithJournal},
    {msg::kVerifyFailed, Phrase::kVerifyFailed, Phrase::kFinishWithJournal},
    // The restart is the last command, after the written image was read back and compared
    // equal; a controller that restarts before its answer arrives looks the same to the tool.
    {msg::kResetFailed, Phrase::kRestartUnconfirmed, Phrase::kReplugToRestart},
    {msg::kNewChip, Phrase::kNewChip, Phrase::kRestoreABackup},
    {msg::kJournalFailed, Phrase::kJournalNotSaved, Phrase::kMakeStateWritable},
    {msg::kReaderBeingUpdated, Phrase::kAnotherUpdating, Phrase::kWaitAndRetry},
    {msg::kReaderInUse, Phrase::kAnotherChecking, Phrase::kWaitAndRetry},
    {msg::kNotTheCheckedReader, Phrase::kNotTheCheckedReader, Phrase::kRunAgain},
    {msg::kJournalNotChosen, Phrase::kJournalsUnproven, Phrase::kChooseJournalOption},
};

}  // namespace

FailureWords WordsForFailure(MessageId id, Language language) {
  for (const FailureRow& row : kFailures) {
    if (row.id == id) {
      return {std::string(Say(language, row.what)), std::string(Say(language, row.next)),
              std::string(Say(Language::kEnglish, row.next))};
    }
  }
  return {};
}

bool JournalFinishes(MessageId id) {
  for (const FailureRow& row : kFailures) {
    if (row.id == id)
      return row.next == Phrase::kFinishWithJournal;
  }
  return false;
}

}  // namespace kq::cli
