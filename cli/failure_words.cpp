#include "cli/failure_words.h"

namespace kq::cli {
namespace {

constexpr const char* kReplugAndRetry =
    "unplug the reader, plug it in again and run the command again";

struct FailureRow {
  MessageId id;
  const char* what;
  const char* next;
};

constexpr FailureRow kFailures[] = {
    {msg::kConnectDevice, "no card reader found", "plug the reader in and run the command again"},
    {msg::kDeviceNotFound, "the reader could not be found (it may have been unplugged)",
     kReplugAndRetry},
    {msg::kBlockReadFailed, "the reader's configuration could not be read", kReplugAndRetry},
    {msg::kSectionReadFailed, "the reader's firmware could not be read", kReplugAndRetry},
    {msg::kEraseFailed, "the reader's flash could not be erased", kFinishWithJournal},
    {msg::kWriteFailed, "the firmware could not be written", kFinishWithJournal},
    {msg::kReadBackFailed, "the written firmware could not be read back", kFinishWithJournal},
    {msg::kVerifyFailed, "the firmware read back differs from what was written",
     kFinishWithJournal},
    // The restart is the last command, after the written image was read back and compared
    // equal; a controller that restarts before its answer arrives looks the same to the tool.
    {msg::kResetFailed,
     "the firmware was written and verified, but the reader did not confirm its restart",
     "unplug the reader and plug it in again to finish the restart"},
    {msg::kNewChip,
     "the reader holds no signed firmware, and no journal of an interrupted update names it",
     "if it held this tool's firmware before, write a backup back with `kq4806-fwtool restore "
     "FILE` (`kq4806-fwtool backups` lists them)"},
    {msg::kJournalFailed, "the update journal could not be saved, so nothing was written",
     "make the tool's state directory writable, or name another with --state-dir DIR"},
    {msg::kReaderBeingUpdated, "another program is updating this reader",
     "wait until it has finished, then run the command again"},
    {msg::kReaderInUse, "another program is checking this reader",
     "wait until it has finished, then run the command again"},
    {msg::kNotTheCheckedReader, "the reader attached now is not the one that was checked",
     "run the command again"},
    {msg::kJournalNotChosen,
     "interrupted updates of other readers may be this reader's, and nothing proves which",
     "choose the journal that is this reader's with --journal ID"},
};

}  // namespace

FailureWords WordsForFailure(MessageId id) {
  for (const FailureRow& row : kFailures) {
    if (row.id == id)
      return {row.what, row.next};
  }
  return {};
}

}  // namespace kq::cli
