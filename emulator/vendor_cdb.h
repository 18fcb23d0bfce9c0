#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kq {

// How the emulated controller reads the command blocks of its vendor commands. Each parser
// accepts only a well-formed block: its exact length, the vendor bytes where the command carries
// them, and zeros in every byte the command does not use, so that a misplaced field in the
// tool's blocks shows up as a refused command.

bool IsIdentifyCdb(std::span<const uint8_t> cdb);
bool IsRestartCdb(std::span<const uint8_t> cdb);

struct SectorCdb {
  uint32_t sector;
  uint16_t count;
};
std::optional<SectorCdb> ParseSectorCdb(std::span<const uint8_t> cdb);

struct SpiCdb {
  std::span<const uint8_t> commandBytes;  // the n SPI command bytes, inside the block; may be empty
  uint16_t dataLength;
};
std::optional<SpiCdb> ParseSpiCdb(std::span<const uint8_t> cdb);

inline constexpr uint8_t kIdentifyCdbLength = 16;
inline constexpr uint8_t kRestartCdbLength = 8;
inline constexpr uint8_t kSectorCdbLength = 9;
inline constexpr uint8_t kSpiCdbLength = 16;
inline constexpr uint8_t kMaxSpiCommandBytes = 8;

}  // namespace kq
