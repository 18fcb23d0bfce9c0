#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/flash_part_rows.h"

namespace kq {

// Identification bytes in the order a flash sends them: the maker byte first. Bytes a flash does
// not send stay 0, as in the zeroed buffer they are read into.
using IdentificationAnswer = std::array<uint8_t, 4>;

// The identification value of an answer: the first byte received is the lowest.
constexpr uint32_t IdentificationValue(const IdentificationAnswer& answer) {
  return uint32_t{answer[0]} | uint32_t{answer[1]} << 8 | uint32_t{answer[2]} << 16 |
         uint32_t{answer[3]} << 24;
}

// How many identification bytes the parts read with this opcode; 0 when no part reads its
// identification with it.
constexpr uint32_t IdentificationByteCount(uint8_t opcode) {
  for (const FlashPartRow& row : kFlashPartRows) {
    if (row.readId.opcode == opcode)
      return row.readId.dataCount;
  }
  return 0;
}

// What the part of a row answers to a read-identification opcode as the row states it, with the
// bytes identification does not compare left 0. Nothing when the row states no answer to that
// opcode or one longer than the opcode reads, and for a row the identification never picks.
constexpr std::optional<IdentificationAnswer> StatedIdAnswer(uint32_t rowIndex, uint8_t opcode) {
  const uint32_t byteCount = IdentificationByteCount(opcode);
  if (rowIndex >= kFlashPartRows.size() || byteCount == 0)
    return std::nullopt;
  const FlashPartRow& row = kFlashPartRows[rowIndex];
  const uint8_t maker = MakerByte(row.maker);
  if (row.id.anyOtherDevice)
    return IdentificationAnswer{maker, 0, 0, 0};
  const DeviceIdBytes device = row.id.For(opcode);
  if (!device.Stated() || device.Length() > byteCount)
    return std::nullopt;
  return IdentificationAnswer{maker, device.bytes[0], device.bytes[1], device.bytes[2]};
}

// A row whose part some answer to one of the probing opcodes makes identification pick.
constexpr bool RowIsIdentifiable(uint32_t rowIndex) {
  for (uint8_t opcode : kIdOpcodes) {
    if (StatedIdAnswer(rowIndex, opcode))
      return true;
  }
  return false;
}

}  // namespace kq
