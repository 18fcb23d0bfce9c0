#pragma once

#include <array>
#include <cstdint>

#include "device/flash_part_row.h"
#include "emulator/spi_flash.h"

namespace kq {

// The identification opcodes an emulated flash answers.
inline constexpr std::array<uint8_t, 4> kFlashIdOpcodes = kIdOpcodes;

// What the flash of a table row answers to each identification opcode: the bytes its row states
// for that opcode. The tool probes the opcodes in table order (0x9F, 0x15, 0x90, 0xAB) and stops
// at the first answer, so a row that only a later opcode selects does not answer the earlier
// ones, as a part without those commands would not. Later opcodes the row states nothing for get
// what the row states for another one. A row the identification never picks states nothing: its
// flash answers all ones, like a part the tool cannot name.
FlashIdAnswers DefaultFlashIdAnswers(uint32_t row);

}  // namespace kq
