#pragma once

#include <cstdint>
#include <span>

#include "emulator/split_mix64.h"

namespace kq {

// The erase unit of the flashes the emulator models: a chip erase that loses its power leaves
// each such sector in a state of its own.
inline constexpr uint32_t kFlashSectorBytes = 4 * 1024;

// What a NOR flash holds when its power goes in the middle of an operation. Each function takes
// the bytes as the whole operation left them and as they were before it, and turns them into
// what the cut leaves, as `random` decides.

// A page program: of the bits the program cleared (1 before, 0 after), some are still 1; no other
// bit changes.
void LeaveProgramHalfDone(std::span<const uint8_t> before, std::span<uint8_t> programmed,
                          SplitMix64& random);

// One sector of a chip erase: it is left erased, untouched, or with some of the bits that were 0
// raised to 1 (a bit that was 1 stays 1). Whether the sector is now anything but erased.
bool LeaveSectorHalfErased(std::span<const uint8_t> before, std::span<uint8_t> erased,
                           SplitMix64& random);

}  // namespace kq
