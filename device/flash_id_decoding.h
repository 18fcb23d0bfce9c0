#pragma once

#include <array>
#include <cstdint>

#include "device/flash_part.h"
#include "device/flash_part_rows.h"

namespace kq {

struct DecodedFlashPart {
  uint32_t index;
  const FlashPartEntry* row;
};

// The row that an identification value (first byte received in the low byte) read with the
// given read-identification opcode selects: the row of the maker byte's maker whose answer to
// that opcode has these device bytes, or else the maker's row for any other device. Pure.
constexpr DecodedFlashPart DecodeFlashId(uint32_t value, uint8_t opcode) {
  const FlashMaker maker = MakerOfByte(static_cast<uint8_t>(value));
  const std::array<uint8_t, 3> deviceBytes = {static_cast<uint8_t>(value >> 8),
                                              static_cast<uint8_t>(value >> 16),
                                              static_cast<uint8_t>(value >> 24)};
  uint32_t anyOtherDeviceRow = 0;  // every maker has one, the unknown maker too: checked
  for (uint32_t index = 0; index < kFlashPartRows.size(); ++index) {
    const FlashPartRow& row = kFlashPartRows[index];
    if (row.maker != maker)
      continue;
    if (row.id.anyOtherDevice) {
      anyOtherDeviceRow = index;
      continue;
    }
    const DeviceIdBytes device = row.id.For(opcode);
    if (device.Stated() && device.Matches(deviceBytes))
      return {index, &FlashPartTable[index]};
  }
  return {anyOtherDeviceRow, &FlashPartTable[anyOtherDeviceRow]};
}

}  // namespace kq
