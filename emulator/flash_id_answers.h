#pragma once

#include <cstdint>

#include "emulator/spi_flash.h"

namespace kq {

// The identification opcodes an emulated flash answers.
inline constexpr uint8_t kFlashIdOpcodes[] = {0x9F, 0x90, 0xAB, 0x15};

// What the flash of a table row answers to each identification opcode: the bytes that make the
// tool's decoder pick that row when read with that opcode. The tool probes the opcodes in table
// order (0x9F, 0x15, 0x90, 0xAB) and stops at the first answer, so a row that only a later opcode
// selects does not answer the earlier ones, as a part without those commands would not. Other
// opcodes that do not select the row get what the row gives to one that does; a row that no
// answer selects answers like the nearest row above it in the table that has an answer (the
// neighbouring part of the same maker).
FlashIdAnswers DefaultFlashIdAnswers(uint32_t row);

}  // namespace kq
