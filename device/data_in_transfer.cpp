#include "device/data_in_transfer.h"

#include <cstring>
#include <memory>
#include <new>

#include "device/pass_through.h"

namespace kq {

uint32_t DataInTransferLength(uint32_t count) {
  return count == 1 ? 2 : count;
}

int SendDataIn(const CommandChannel& channel, const DeviceRecord& record,
               std::span<const uint8_t> cdb, uint8_t* destination, uint32_t count) {
  const uint32_t transferLength = DataInTransferLength(count);
  // Value-initialised, so the device never sees (and we never copy back) leftover memory.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[transferLength]());
  if (block == nullptr)
    return 0;

  ScsiCommand command;
  command.cdb = cdb;
  command.direction = transferLength > 0 ? DataDirection::kIn : DataDirection::kNone;
  command.data = std::span(block.get(), transferLength);
  command.timeoutSeconds = kCommandTimeoutSeconds;
  const int result = SendPassThrough(channel, record, command);

  if (result == 1 && count > 0)
    std::memcpy(destination, block.get(), count);
  return result;
}

}  // namespace kq
