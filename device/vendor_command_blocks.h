#pragma once

#include <array>
#include <cstdint>

namespace kq {

// The command blocks of the controller's vendor commands, byte for byte. Every block is 16 bytes
// long with its unused tail zero; `length` is how many of them the command carries (CdbLength).
struct CommandBlock {
  std::array<uint8_t, 16> bytes{};
  uint8_t length = 0;
};

// Room for SPI command bytes in an SPI command block (bytes 8 to 15).
inline constexpr uint32_t kMaxSpiCommandBytes = 8;

CommandBlock IdentifyCommandBlock();
CommandBlock ResetCommandBlock();
// opcode kOpReadSectors or kOpWriteSectors; address is the byte address of the piece.
CommandBlock SectorCommandBlock(uint8_t opcode, uint64_t address, uint32_t pieceLength);
// opcode kOpSpiCommandOut or kOpSpiCommandIn; count must not exceed kMaxSpiCommandBytes and
// dataLength must fit 16 bits (the caller checks both).
CommandBlock SpiCommandBlock(uint8_t opcode, const uint8_t* commandBytes, uint8_t count,
                             uint32_t dataLength);

}  // namespace kq
