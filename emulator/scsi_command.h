#pragma once

#include <cstdint>
#include <span>

namespace kq {

enum class DataDirection : uint8_t { kNone, kIn, kOut };

inline constexpr uint8_t kScsiStatusGood = 0;
inline constexpr uint8_t kScsiStatusCheckCondition = 2;

// One command as it reaches the reader, however it was carried (pass-through request, USB gadget):
// the command block (exactly its CdbLength bytes), the direction of the data phase and the data
// phase itself (empty when there is none). For a data-in command the reader fills data.
struct ScsiCommand {
  std::span<const uint8_t> cdb;
  DataDirection direction = DataDirection::kNone;
  std::span<uint8_t> data;
};

}  // namespace kq
