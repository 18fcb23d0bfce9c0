#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kq {

// Identification bytes in the order a flash sends them: the maker byte first.
using IdentificationAnswer = std::array<uint8_t, 4>;

// How many identification bytes the parts of the table read with this opcode; 0 when no part
// reads its identification with it.
uint32_t IdentificationByteCount(uint8_t opcode);

// The answer a flash must give to the read-identification opcode so that DecodeFlashId picks the
// row; the bytes after the ones read for that opcode are 0. Nothing when no answer to that opcode
// selects the row: a row the decoder never picks, a row reached only through other opcodes, or a
// row whose test needs more bytes than that opcode reads. Meant for emulated flashes and tests.
std::optional<IdentificationAnswer> IdentificationBytesForRow(uint32_t row, uint8_t opcode);

}  // namespace kq
