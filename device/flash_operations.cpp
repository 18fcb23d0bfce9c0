#include "device/flash_operations.h"

#include <algorithm>
#include <array>

#include "device/byte_order.h"
#include "device/data_in_transfer.h"
#include "device/flash_geometry.h"
#include "device/flash_part.h"
#include "device/vendor_command_blocks.h"
#include "device/vendor_commands.h"

namespace kq {
namespace {

// Bits 2 to 6 of the status register protect blocks; bit 7 locks the register itself.
constexpr uint8_t kBlockProtectBits = 0x7C;

// Identification answers go into a four-byte value.
constexpr uint32_t kMaxIdBytes = 4;

// The bytes of one SPI command: opcode first, then address or parameter bytes. A descriptor
// says how many of them are sent.
using SpiCommandBuffer = std::array<uint8_t, 5>;

// The descriptor of a slot, or null when the record has no part or the part lacks the command.
const FlashCommand* UsableCommand(const DeviceRecord& record, FlashSlot slot) {
  if (record.flashPart == nullptr)
    return nullptr;
  const FlashCommand& command = (*record.flashPart)[slot];
  return command.opcode != 0 ? &command : nullptr;
}

// A malformed command length would read past the command buffer: such a command is not sent.
bool FitsCommandBuffer(const FlashCommand& command) {
  return command.commandLength >= 1 && command.commandLength <= SpiCommandBuffer{}.size();
}

SpiCommandBuffer CommandBytes(const FlashCommand& command) {
  SpiCommandBuffer bytes{};
  bytes[0] = static_cast<uint8_t>(command.opcode);
  return bytes;
}

SpiCommandBuffer AddressedCommandBytes(const FlashCommand& command, uint32_t address) {
  SpiCommandBuffer bytes = CommandBytes(command);
  StoreBigEndian24(&bytes[1], address);
  return bytes;
}

int SendOut(const CommandChannel& channel, const DeviceRecord& record, const FlashCommand& command,
            const SpiCommandBuffer& bytes, const uint8_t* data, uint32_t length) {
  if (!FitsCommandBuffer(command))
    return 0;
  return SpiCommandOut(channel, record, bytes.data(), static_cast<uint8_t>(command.commandLength),
                       data, length);
}

int SendIn(const CommandChannel& channel, const DeviceRecord& record, const FlashCommand& command,
           const SpiCommandBuffer& bytes, uint8_t* destination, uint32_t count) {
  if (!FitsCommandBuffer(command))
    return 0;
  return SpiCommandIn(channel, record, bytes.data(), static_cast<uint8_t>(command.commandLength),
                      destination, count);
}

// Commands without a data buffer still state the descriptor's count as their data length.
int SendBare(const CommandChannel& channel, const DeviceRecord& record, const FlashCommand& command,
             const SpiCommandBuffer& bytes) {
  return SendOut(channel, record, command, bytes, nullptr, command.dataCount);
}

// A page program that ran over the end of its page would wrap to the page's start and overwrite
// what is there.
bool StaysInOnePage(const FlashPartEntry& part, uint32_t address, uint32_t length) {
  const uint32_t piece = FlashPieceLength(part);
  return piece > 0 && length <= piece - address % piece;
}

}  // namespace

int FlashReadId(const CommandChannel& channel, DeviceRecord& record, uint8_t* destination) {
  const FlashCommand* readId = UsableCommand(record, kSlotReadId);
  if (readId == nullptr || readId->dataCount > kMaxIdBytes)
    return 0;
  return SendIn(channel, record, *readId, CommandBytes(*readId), destination, readId->dataCount);
}

int FlashSetWriteEnable(const CommandChannel& channel, DeviceRecord record, int enable) {
  const FlashCommand* writeEnable = UsableCommand(record, kSlotWriteEnable);
  const FlashCommand* writeDisable = UsableCommand(record, kSlotWriteDisable);
  if (writeEnable == nullptr || writeDisable == nullptr)
    return 0;
  const FlashCommand& command = enable != 0 ? *writeEnable : *writeDisable;
  return SendBare(channel, record, command, CommandBytes(command));
}

namespace {

// Two parts of the table give their enable-write-status command a length of 0: the controller
// then carries out an empty transaction (select and deselect), which the tool sends as it is.
int SendEnableWriteStatus(const CommandChannel& channel, const DeviceRecord& record,
                          const FlashCommand& command) {
  if (command.commandLength > SpiCommandBuffer{}.size())
    return 0;
  const SpiCommandBuffer bytes = CommandBytes(command);
  return SpiCommandOut(channel, record, bytes.data(), static_cast<uint8_t>(command.commandLength),
                       nullptr, command.dataCount);
}

}  // namespace

int FlashWriteStatus(const CommandChannel& channel, DeviceRecord record, const uint8_t* status) {
  if (record.flashPart == nullptr)
    return 0;
  const FlashPartEntry& part = *record.flashPart;
  const FlashCommand& writeStatus = part[kSlotWriteStatus];
  if (writeStatus.opcode == 0)
    return 1;  // a part without a status register to write
  // Checked before anything goes out, so a refused write never leaves a lone enable behind.
  if (status == nullptr || !FitsCommandBuffer(writeStatus))
    return 0;

  const FlashCommand& enableWriteStatus = part[kSlotEnableWriteStatus];
  if (enableWriteStatus.opcode != 0 && !SendEnableWriteStatus(channel, record, enableWriteStatus)) {
    return 0;
  }
  SpiCommandBuffer bytes = CommandBytes(writeStatus);
  std::copy(status, status + (writeStatus.commandLength - 1), bytes.begin() + 1);
  return SendBare(channel, record, writeStatus, bytes);
}

int FlashReadStatus(const CommandChannel& channel, DeviceRecord record, uint8_t* destination) {
  const FlashCommand* readStatus = UsableCommand(record, kSlotReadStatus);
  if (readStatus == nullptr)
    return 0;
  // Callers keep the status in kMaxStatusBytes bytes; reading fewer bytes than a malformed
  // part asks for is harmless, writing past the buffer is not.
  const uint32_t count = std::min(readStatus->dataCount, kMaxStatusBytes);
  return SendIn(channel, record, *readStatus, CommandBytes(*readStatus), destination, count);
}

bool IsFlashStatusRead(const DeviceRecord& record, const ScsiCommand& command) {
  const FlashCommand* readStatus = UsableCommand(record, kSlotReadStatus);
  if (readStatus == nullptr || !FitsCommandBuffer(*readStatus) ||
      command.direction != DataDirection::kIn || command.data.empty()) {
    return false;
  }
  const uint32_t count = std::min(readStatus->dataCount, kMaxStatusBytes);
  const CommandBlock block =
      SpiCommandBlock(kOpSpiCommandIn, CommandBytes(*readStatus).data(),
                      static_cast<uint8_t>(readStatus->commandLength), DataInTransferLength(count));
  return command.cdb.size() == block.length &&
         std::equal(command.cdb.begin(), command.cdb.end(), block.bytes.begin());
}

bool FlashProtectionOn(const FlashPartEntry& part, uint8_t status) {
  const auto protect = static_cast<uint8_t>(part.protectValue() & kBlockProtectBits);
  return (status & protect) == protect;
}

int FlashChipErase(const CommandChannel& channel, DeviceRecord record) {
  const FlashCommand* chipErase = UsableCommand(record, kSlotChipErase);
  if (chipErase == nullptr)
    return 0;
  return SendOut(channel, record, *chipErase, CommandBytes(*chipErase), nullptr, 0);
}

int FlashPageProgram(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                     const uint8_t* data, uint32_t length) {
  const FlashCommand* pageProgram = UsableCommand(record, kSlotPageProgram);
  if (pageProgram == nullptr)
    return 0;
  if (!FlashRangeAddressable(address, length) ||
      !StaysInOnePage(*record.flashPart, address, length)) {
    return 0;
  }
  return SendOut(channel, record, *pageProgram, AddressedCommandBytes(*pageProgram, address), data,
                 length);
}

int FlashReadData(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                  uint8_t* destination, uint32_t length) {
  const FlashCommand* read = UsableCommand(record, kSlotRead);
  if (read == nullptr || !FlashRangeAddressable(address, length))
    return 0;
  return SendIn(channel, record, *read, AddressedCommandBytes(*read, address), destination, length);
}

}  // namespace kq
