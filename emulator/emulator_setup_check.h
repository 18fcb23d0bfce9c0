#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/emulator_setup.h"

namespace kq {

// "readers[3]": how messages name a reader of the setup.
std::string ReaderKey(std::size_t index);

// Whether a reader of that chip type has storage behind its controller: an SPI flash (type 1) or
// sector storage (type 2).
bool HasStorage(uint8_t chipType);

// What the storage size of a reader of that chip type must be, as the end of a message
// ("must be ..."), and whether a size is one of those.
std::string StorageSizeRule(uint8_t chipType);
bool StorageSizeAllowed(uint8_t chipType, uint64_t sizeBytes);

// What a flash row must be, as the end of a message: a row of the part table ("must be an
// integer from 0 to " the last row).
std::string FlashRowRule();

// Checks what a setup can be checked for without reading any file: counts, flash rows, sizes,
// serial numbers, persist files. One line naming the setting at fault ("readers[0].serial: must
// be at most 64 characters"), or empty.
std::string CheckEmulatorSetup(const EmulatorSetup& setup);

}  // namespace kq
