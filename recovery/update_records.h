#pragma once

#include <vector>

#include "ports/state_store.h"
#include "recovery/backup_store.h"
#include "recovery/journal_store.h"
#include "recovery/utc_time.h"

namespace kq {

// The journals of updates in progress and the backups of readers, over the tool's state stores.
// The first store is this run's own: new records go there. Further stores are only read: the
// records of a run with other rights (a run as root reads those of the user who started it).
class UpdateRecords {
 public:
  using Now = std::function<WallTime()>;

  explicit UpdateRecords(
      StateStore& own, std::vector<StateStore*> alsoSearched = {},
      Now now = [] { return std::chrono::system_clock::now(); });

  JournalStore& journals() { return journals_; }
  BackupStore& backups() { return backups_; }
  const BackupStore& backups() const { return backups_; }

  // Removes what has been kept longer than it is kept; once per run is enough.
  void CleanUp();

  // Where this run keeps its records, for messages.
  std::string JournalFolder() const { return journals_.Folder(); }
  std::string BackupFolder() const { return backups_.Folder(); }

 private:
  JournalStore journals_;
  BackupStore backups_;
};

}  // namespace kq
