#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ports/state_store.h"
#include "recovery/update_journal.h"
#include "recovery/utc_time.h"

namespace kq {

// A journal found in one of the stores.
struct FoundJournal {
  UpdateJournal journal;
  StateStore* store = nullptr;
  std::string name;
  std::string path;
};

// What a search for a reader's journal found: the journal that matches it, if exactly one does,
// and every journal that had to be refused on the way (damaged or foreign: kept aside under
// another name, never applied).
struct JournalSearch {
  std::optional<FoundJournal> match;
  std::vector<std::string> refused;  // one sentence each, naming the file
  bool ambiguous = false;            // several journals matched a reader without its own serial
};

// A journal written, or why it could not be.
struct JournalWrite {
  std::optional<FoundJournal> journal;
  std::string error;
};

// One backup: what a reader held before the tool wrote it.
struct BackupRecord {
  std::string path;
  std::string name;
  std::string created;  // UTC, ISO 8601, from the name
  std::vector<uint8_t> bytes;
};

// How many backups of one reader are kept; the oldest go first.
inline constexpr std::size_t kBackupsPerReader = 5;

// The journals of updates in progress and the backups of readers, over the tool's state stores.
// The first store is this run's own: new records go there. Further stores are searched too: the
// records of a run with other rights (a run as root finds those of the user who started it).
// Safe to use from several threads (readers updated side by side): one call at a time.
class UpdateRecords {
 public:
  using Now = std::function<WallTime()>;

  explicit UpdateRecords(
      StateStore& own, std::vector<StateStore*> alsoSearched = {},
      Now now = [] { return std::chrono::system_clock::now(); });

  // Writes the journal durably, stamped with the time, under the reader's name, and removes
  // the older journals of the same reader.
  JournalWrite WriteJournal(UpdateJournal journal);
  // Writes the journal of a resumed update back where it was found, with where the reader is
  // plugged in now (its blocks and the identity they give stay as they were).
  JournalWrite RewriteJournal(const FoundJournal& found, const ReaderIdentity& seenNow);

  // The journal of an interrupted update of this reader. A reader that presents its own serial
  // number matches journals of that serial number wherever it is plugged in; a reader that
  // presents the controller's built-in identity (its configuration block is blank) matches the
  // one journal of its USB location.
  JournalSearch FindJournal(const ReaderIdentity& reader);
  bool RemoveJournal(const FoundJournal& found);

  // Keeps a copy of what a reader held, named by the serial number its configuration block
  // gives and the time, and drops the oldest copies of that reader beyond kBackupsPerReader.
  // The path of the backup, or nothing with the reason in `error`.
  std::optional<std::string> SaveBackup(std::span<const uint8_t> bytes, std::string& error);
  // Every readable backup in all stores, newest first.
  std::vector<BackupRecord> Backups() const;

  // Where this run keeps its records, for messages.
  std::string JournalFolder() const;
  std::string BackupFolder() const;

 private:
  std::vector<FoundJournal> ReadJournals(std::vector<std::string>& refused);
  std::string JournalName(const ReaderIdentity& reader) const;
  void PruneBackups(const std::string& prefix);

  StateStore& own_;
  std::vector<StateStore*> stores_;  // own_ first
  Now now_;
  // Recursive: a public call may make another (a rewrite writes).
  mutable std::recursive_mutex lock_;
};

}  // namespace kq
