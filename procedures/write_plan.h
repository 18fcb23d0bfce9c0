#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/update_records.h"

namespace kq {

// What one run that writes a reader's storage writes, and what it keeps before it starts.
struct WritePlan {
  // The bytes that go to the storage from address 0.
  std::vector<uint8_t> image;
  // The journal written before the first change: the blocks that finish the job if it is cut
  // off. Stamped and named by the records.
  UpdateJournal journal;
  // The journal of the interrupted update this run finishes; it is taken over instead.
  std::optional<FoundJournal> resumes;
  // What the reader held, kept as a backup beside the journal; nothing when the reader held
  // nothing of its own (a blank chip, or one whose update was cut off).
  std::optional<std::vector<uint8_t>> backup;
  BackupOwner backupOwner;
  // A backup file (by path) the pruning of this run's backup must leave: the one being restored.
  std::string keepBackup;
};

}  // namespace kq
