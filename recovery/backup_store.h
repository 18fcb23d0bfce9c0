#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ports/state_store.h"
#include "recovery/backup_description.h"
#include "recovery/utc_time.h"

namespace kq {

// Whose storage a backup keeps, and what it held.
struct BackupOwner {
  std::string serial;  // as the storage's configuration block gives it
  std::string place;
  ReaderHardware hardware;
  std::string fw1Version;
  std::string fw2Version;
};

// One backup as a listing finds it.
struct BackupRecord {
  std::string name;  // the file's name in its folder
  std::string path;
  StateStore* store = nullptr;
  bool trusted = false;  // kept in this run's own store
  // Nothing for a backup an earlier version made (named by serial number and time), or one whose
  // description is damaged (`problem` says so).
  std::optional<BackupDescription> description;
  std::string problem;
  std::string created;  // UTC, ISO 8601; from the name for an earlier version's backup
  std::string serial;
  uint64_t length = 0;
};

// Whether a backup's bytes are still what was kept.
enum class BackupIntegrity { kIntact, kDamaged, kUnchecked, kUnreadable };

struct BackupSave {
  std::optional<std::string> path;
  std::string error;
};

// The backups of readers: what each reader held before the tool wrote it, in files that are
// created exclusively (never overwritten) with a description beside each. Per reader (serial
// number, place and flash identity together) the first backup ever taken is kept for good, and
// the newest few besides; older ones go, by the age of their files, but never the one just
// written nor the one a restore writes back. Safe to use from several threads.
class BackupStore {
 public:
  using Now = std::function<WallTime()>;

  BackupStore(StateStore& own, std::vector<StateStore*> alsoSearched, Now now);

  // Keeps a copy of a reader's storage. The path once the copy and its description are durable,
  // or the reason there is none. `keep` names a backup file (by path) that pruning must leave
  // (the one being restored).
  BackupSave Save(std::span<const uint8_t> bytes, const BackupOwner& owner,
                  const std::string& keep = {});
  // Every backup in all stores, newest first.
  std::vector<BackupRecord> List() const;
  // Reads the backup's file in pieces and compares it with its description's checksum.
  BackupIntegrity Check(const BackupRecord& backup) const;
  // The backup kept at that path, if it is one.
  std::optional<BackupRecord> Find(const std::string& path) const;
  // Whether a backup of this run's own store holds code sections with this checksum.
  bool HoldsSections(const std::string& sectionsSha256) const;

  // Removes descriptions without their file and files a cut-off save left undescribed.
  void CleanUp();
  std::string Folder() const;

 private:
  std::vector<BackupRecord> ListStore(StateStore& store, bool trusted) const;
  void Prune(const std::string& readerKey, const std::vector<std::string>& keep);

  StateStore& own_;
  std::vector<StateStore*> searched_;
  Now now_;
  mutable std::recursive_mutex lock_;
};

}  // namespace kq
