#include "device/vendor_command_blocks.h"

#include <algorithm>

#include "device/byte_order.h"
#include "device/vendor_commands.h"

namespace kq {
namespace {

void StoreVendorId(CommandBlock& block) {
  block.bytes[6] = kVendorIdHigh;
  block.bytes[7] = kVendorIdLow;
}

}  // namespace

CommandBlock IdentifyCommandBlock() {
  CommandBlock block;
  block.length = 16;
  block.bytes[0] = kOpIdentifyController;
  block.bytes[4] = 'M';
  block.bytes[5] = 'P';
  StoreVendorId(block);
  return block;
}

CommandBlock ResetCommandBlock() {
  CommandBlock block;
  block.length = 8;
  block.bytes[0] = kOpResetController;
  std::copy(kResetGuardPattern.begin(), kResetGuardPattern.end(), block.bytes.begin() + 1);
  block.bytes[5] = kOpResetController;
  StoreVendorId(block);
  return block;
}

CommandBlock SectorCommandBlock(uint8_t opcode, uint64_t address, uint32_t pieceLength) {
  CommandBlock block;
  // A ten-byte SCSI read/write without its control byte.
  block.length = 9;
  block.bytes[0] = opcode;
  StoreBigEndian32(&block.bytes[2], static_cast<uint32_t>(address / kSectorSize));
  StoreBigEndian16(&block.bytes[7], pieceLength / kSectorSize);
  return block;
}

CommandBlock SpiCommandBlock(uint8_t opcode, const uint8_t* commandBytes, uint8_t count,
                             uint32_t dataLength) {
  CommandBlock block;
  block.length = 16;
  block.bytes[0] = opcode;
  block.bytes[1] = count;
  StoreBigEndian16(&block.bytes[4], dataLength);
  StoreVendorId(block);
  std::copy(commandBytes, commandBytes + count, block.bytes.begin() + 8);
  return block;
}

}  // namespace kq
