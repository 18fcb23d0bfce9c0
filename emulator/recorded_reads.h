#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/bug_report.h"

namespace kq {

// A read of the reader's storage in a recording that the reader answered: which command it was
// and the storage address its data came from.
struct RecordedRead {
  std::size_t command = 0;  // index into the recorded commands
  uint64_t address = 0;
};

// How the storage is read: in 512-byte sectors (chip type 2), or through SPI transactions with
// the read opcode of the flash part the tool identified (chip type 1); nothing for other chips.
struct StorageReading {
  uint8_t chipType = 0;
  uint8_t spiReadOpcode = 0;
};

// The chip type the controller reported in the recording (its identify answer), or the one the
// reader's description names when the recording holds no answer.
uint8_t RecordedChipType(const BugReport& report);
// The read opcode of the flash part the description names (the table's first when none).
StorageReading RecordedStorageReading(const BugReport& report);

// The successful storage reads among the commands, in their order.
std::vector<RecordedRead> StorageReads(std::span<const RecordedCommand> commands,
                                       const StorageReading& reading);

// The reads cut into runs that follow each other in the storage, each read starting where the
// one before it ended: a range read piece by piece. What spans two pieces of one range is found
// in its run.
std::vector<std::vector<RecordedRead>> ContiguousRuns(std::span<const RecordedCommand> commands,
                                                      const std::vector<RecordedRead>& reads);

}  // namespace kq
