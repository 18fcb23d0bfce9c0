#include "device/vendor_commands.h"

#include <algorithm>

#include "device/data_in_transfer.h"
#include "device/mutex_hold.h"
#include "device/pass_through.h"
#include "device/vendor_command_blocks.h"

namespace kq {
namespace {

// The SPI command blocks state the data length in 16 bits; a longer transfer would make the
// block and the data phase disagree.
constexpr uint32_t kMaxSpiDataLength = 0xFFFF;

// Sector numbers travel in 32 bits; the last byte address they reach.
constexpr uint64_t kLastSectorAddress = (uint64_t{0xFFFFFFFF} + 1) * kSectorSize - 1;

// A range beyond 32-bit sector numbers would wrap to the first sectors, where the reader keeps
// its configuration: such a range is refused whole.
bool SectorRangeAddressable(uint64_t address, uint32_t length) {
  if (length == 0)
    return true;
  return address <= kLastSectorAddress && length - 1 <= kLastSectorAddress - address;
}

// Exactly the command's bytes: nothing behind its length can reach the device.
std::span<const uint8_t> CdbOf(const CommandBlock& block) {
  return std::span(block.bytes).first(block.length);
}

int SendWithoutData(const CommandChannel& channel, const DeviceRecord& record,
                    const CommandBlock& block) {
  ScsiCommand command;
  command.cdb = CdbOf(block);
  command.timeoutSeconds = kCommandTimeoutSeconds;
  return SendPassThrough(channel, record, command);
}

// Data going to the device is sent straight from the caller's memory.
int SendDataOut(const CommandChannel& channel, const DeviceRecord& record,
                const CommandBlock& block, const uint8_t* data, uint32_t length) {
  ScsiCommand command;
  command.cdb = CdbOf(block);
  command.direction = length > 0 ? DataDirection::kOut : DataDirection::kNone;
  // The data phase of a command has one type for both directions; an outgoing one is only read.
  command.data = std::span(const_cast<uint8_t*>(data), length > 0 ? length : 0);
  command.timeoutSeconds = kCommandTimeoutSeconds;
  return SendPassThrough(channel, record, command);
}

int ReceiveData(const CommandChannel& channel, const DeviceRecord& record,
                const CommandBlock& block, uint8_t* destination, uint32_t count) {
  return SendDataIn(channel, record, CdbOf(block), destination, count);
}

// One hold of the mutex for the whole range, so no other command reaches the reader between two
// pieces. sendPiece(done, pieceLength) moves one piece; the first failing piece ends the range.
template <typename SendPiece>
int TransferSectorRange(const DeviceRecord& record, uint32_t length, SendPiece sendPiece) {
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  if (length == 0)
    return 0;
  for (uint32_t done = 0; done < length;) {
    const uint32_t piece = std::min(kSectorPieceLength, length - done);
    if (!sendPiece(done, piece))
      return 0;
    done += piece;
  }
  return 1;
}

bool SpiCommandAcceptable(const uint8_t* commandBytes, uint8_t commandCount, uint32_t dataLength) {
  if (commandBytes == nullptr || commandCount > kMaxSpiCommandBytes ||
      dataLength > kMaxSpiDataLength) {
    return false;
  }
  // A transaction without command bytes would shift its data out as if it were an opcode.
  // Without data it only selects and deselects the flash, which a few parts' tables ask for
  // (an enable-write-status command of length 0).
  return commandCount >= 1 || dataLength == 0;
}

}  // namespace

int IdentifyController(const CommandChannel& channel, DeviceRecord record, IdentifyReply* reply) {
  if (DeviceTextEmpty(record.diskPath) || reply == nullptr)
    return 0;
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  return ReceiveData(channel, record, IdentifyCommandBlock(), reply->bytes.data(),
                     static_cast<uint32_t>(reply->bytes.size()));
}

int ResetController(const CommandChannel& channel, DeviceRecord record) {
  // Only a controller that still answers as ours is asked to restart. The identify takes and
  // releases the mutex itself, so it runs before this command takes it.
  IdentifyReply reply{};
  if (!IdentifyController(channel, record, &reply))
    return 0;
  if (DeviceTextEmpty(record.diskPath))
    return 0;
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  return SendWithoutData(channel, record, ResetCommandBlock());
}

int ReadSectors(const CommandChannel& channel, DeviceRecord record, uint64_t address,
                uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || DeviceTextEmpty(record.diskPath))
    return 0;
  if (!SectorRangeAddressable(address, length))
    return 0;
  return TransferSectorRange(record, length, [&](uint32_t done, uint32_t piece) {
    const CommandBlock block = SectorCommandBlock(kOpReadSectors, address + done, piece);
    return ReceiveData(channel, record, block, buffer + done, piece);
  });
}

int WriteSectors(const CommandChannel& channel, DeviceRecord record, uint64_t address,
                 const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || DeviceTextEmpty(record.diskPath))
    return 0;
  if (!SectorRangeAddressable(address, length))
    return 0;
  return TransferSectorRange(record, length, [&](uint32_t done, uint32_t piece) {
    const CommandBlock block = SectorCommandBlock(kOpWriteSectors, address + done, piece);
    return SendDataOut(channel, record, block, buffer + done, piece);
  });
}

int SpiCommandOut(const CommandChannel& channel, DeviceRecord record, const uint8_t* commandBytes,
                  uint8_t commandCount, const uint8_t* data, uint32_t dataLength) {
  if (!SpiCommandAcceptable(commandBytes, commandCount, dataLength))
    return 0;
  if (data == nullptr && dataLength > 0)
    return 0;
  const CommandBlock block =
      SpiCommandBlock(kOpSpiCommandOut, commandBytes, commandCount, dataLength);
  return SendDataOut(channel, record, block, data, dataLength);
}

int SpiCommandIn(const CommandChannel& channel, DeviceRecord record, const uint8_t* commandBytes,
                 uint8_t commandCount, uint8_t* destination, uint32_t count) {
  if (destination == nullptr)
    return 0;
  const uint32_t transferLength = DataInTransferLength(count);
  if (!SpiCommandAcceptable(commandBytes, commandCount, transferLength))
    return 0;
  const CommandBlock block =
      SpiCommandBlock(kOpSpiCommandIn, commandBytes, commandCount, transferLength);
  return ReceiveData(channel, record, block, destination, count);
}

}  // namespace kq
