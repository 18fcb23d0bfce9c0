#pragma once

#include "device/command_channel.h"
#include "device/device_record.h"
#include "ports/scsi_command.h"

namespace kq {

// Every command of the command set may take this long.
inline constexpr uint32_t kCommandTimeoutSeconds = 5;

// Opens the record's diskPath, carries the command, closes the device. 1 when the device
// answered with status 0 or 1, else 0; the channel's observer hears how it went. Takes no lock:
// the caller holds the record's commandMutex.
int SendPassThrough(const CommandChannel& channel, DeviceRecord record, const ScsiCommand& command);

}  // namespace kq
