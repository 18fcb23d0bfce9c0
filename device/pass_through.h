#pragma once

#include "device/command_channel.h"
#include "device/device_record.h"
#include "ports/pass_through_request.h"

namespace kq {

inline constexpr uint32_t kCommandTimeoutSeconds = 5;

// A request zero-filled and given the fields that every vendor command shares (Length, TargetId
// 1, SenseInfoLength 32, SenseInfoOffset, TimeOutValue 5 s).
PassThroughRequest MakePassThroughRequest();

// Opens the record's diskPath, carries the request, closes the device. 1 when the call succeeded
// and ScsiStatus is 0 or 1, else 0. Takes no lock: the caller holds the record's commandMutex.
int SendPassThrough(const CommandChannel& channel, DeviceRecord record,
                    PassThroughRequest& request);

}  // namespace kq
