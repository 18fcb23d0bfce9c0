#pragma once

#include <cstdint>

#include "device/command_channel.h"
#include "device/device_record.h"
#include "device/flash_id_decoding.h"

namespace kq {

// Probes the flash behind the record's controller with each row's read-identification command
// and keeps the decoded row in flashPart and flashId. 1 on success, 0 on failure.
int IdentifyFlashPart(const CommandChannel& channel, DeviceRecord& record);

}  // namespace kq
