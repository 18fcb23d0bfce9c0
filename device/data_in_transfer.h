#pragma once

#include <cstdint>
#include <span>

#include "device/command_channel.h"
#include "device/device_record.h"

namespace kq {

// Bytes moved for a read of `count` bytes: the reader is never asked for a single byte, a
// one-byte read travels as two. Command blocks that state a length carry this value.
uint32_t DataInTransferLength(uint32_t count);

// Sends a data-in command. The data arrives in a zero-filled block of its own and only the
// requested `count` bytes reach `destination`, and only when the command succeeded: a failed
// read never leaves partial or stale bytes in the caller's buffer. 1 on success, 0 on failure
// (a block that cannot be allocated fails the command before anything is sent).
int SendDataIn(const CommandChannel& channel, const DeviceRecord& record,
               std::span<const uint8_t> cdb, uint8_t* destination, uint32_t count);

}  // namespace kq
