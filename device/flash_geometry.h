#pragma once

#include <algorithm>
#include <cstdint>

#include "device/flash_part.h"

namespace kq {

// Flash bytes per page program or read of a range: this many, or a part's smaller page.
inline constexpr uint32_t kMaxFlashPiece = 256;

// Flash addresses travel as three bytes: nothing at or above 16 MiB can be addressed, and an
// address that did not fit would silently wrap to the start of the flash.
inline constexpr uint64_t kFlashAddressLimit = uint64_t{1} << 24;

// The busy wait keeps at most this many status bytes.
inline constexpr uint32_t kMaxStatusBytes = 4;

// Bytes per page program and per read of the procedures; 0 only for a malformed part.
inline uint32_t FlashPieceLength(const FlashPartEntry& part) {
  return std::min(kMaxFlashPiece, part.pageSize);
}

inline bool FlashRangeAddressable(uint32_t address, uint32_t length) {
  return uint64_t{address} + length <= kFlashAddressLimit;
}

}  // namespace kq
