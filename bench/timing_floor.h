#pragma once

#include <cstdint>

#include "emulator/flash_timing.h"

namespace kq::bench {

// What a check plus an update costs at the very least on the emulated reader, whatever the tool
// does: the flash's own busy times and the data moved at the bus's sustained rate. Command
// overheads, status polls and sleeps are left out on purpose; they are the tool's share.
struct FloorTerms {
  double eraseMs = 0;     // one chip erase (SPI flash only; sector storage is never erased)
  double programMs = 0;   // pages x page-program time (SPI flash only)
  double transferMs = 0;  // every byte the check reads, the update writes and reads back
  double TotalMs() const { return eraseMs + programMs + transferMs; }
};

// The bytes on the bus: the check reads `checkBytes`, the update writes `writeBytes` and reads
// them back.
uint64_t BusBytes(uint64_t checkBytes, uint64_t writeBytes);

// Pages of `pageSize` bytes that `writeBytes` bytes fill from address 0.
uint32_t PagesToProgram(uint64_t writeBytes, uint32_t pageSize);

// Floor of a reader with an SPI flash of this timing and page size.
FloorTerms FlashFloor(const FlashTiming& timing, uint32_t pageSize, uint64_t checkBytes,
                      uint64_t writeBytes);

// Floor of a reader with sector storage: the storage itself costs nothing in the emulator.
FloorTerms SectorStorageFloor(uint64_t checkBytes, uint64_t writeBytes);

}  // namespace kq::bench
