#pragma once

#include <cstdint>
#include <span>

namespace kq {

enum class DataDirection : uint8_t { kNone, kIn, kOut };

inline constexpr uint8_t kScsiStatusGood = 0;
inline constexpr uint8_t kScsiStatusCheckCondition = 2;

// One SCSI command to a disk, however it is carried (a platform's pass-through call, a USB
// gadget, an emulated reader): the command block (exactly its length), the direction of the data
// phase and the data phase itself (empty when there is none; for data coming in, the device
// fills it), and how long the command may take.
struct ScsiCommand {
  std::span<const uint8_t> cdb;
  DataDirection direction = DataDirection::kNone;
  std::span<uint8_t> data;
  uint32_t timeoutSeconds = 0;
};

}  // namespace kq
