#pragma once

#include <cstdint>

#include "device/command_channel.h"
#include "device/device_record.h"
#include "device/flash_part.h"

namespace kq {

struct DecodedFlashPart {
  uint32_t index;
  const FlashPartEntry* row;
};

// The row that an identification value (first byte received in the low byte) read with the
// given read-identification opcode selects. Pure.
DecodedFlashPart DecodeFlashId(uint32_t value, uint8_t opcode);

// Probes the flash behind the record's controller with each row's read-identification command
// and keeps the decoded row in flashPart and flashId. 1 on success, 0 on failure.
int IdentifyFlashPart(const CommandChannel& channel, DeviceRecord& record);

}  // namespace kq
