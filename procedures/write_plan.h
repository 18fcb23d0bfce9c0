#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "procedures/write_gate.h"
#include "recovery/update_records.h"

namespace kq {

// What one run that writes a reader's storage writes, and what it keeps before it starts.
struct WritePlan {
  // The bytes that go to the storage from address 0.
  std::vector<uint8_t> image;
  // The journal written before the first change: the blocks that finish the job if it is cut
  // off. Stamped and named by the records.
  UpdateJournal journal;
  // Kept beside the journal: the image a restore writes, which nothing else could bring back.
  bool keepImage = false;
  // The journal of the interrupted job this run finishes; it is taken over instead.
  std::optional<FoundJournal> resumes;
  // The journal of an interrupted job this run writes over with another image: it goes once this
  // run's own journal holds the reader.
  std::optional<FoundJournal> supersedes;
  // What is kept of the reader before the write.
  ContentsKept keep = ContentsKept::kNothing;
  // What the check read of the reader, kept as a backup beside the journal (ContentsKept
  // kCheckedImage).
  std::optional<std::vector<uint8_t>> backup;
  BackupOwner backupOwner;
  // A backup file (by path) the pruning of this run's backup must leave: the one being restored.
  std::string keepBackup;
};

}  // namespace kq
