#pragma once

#include "device/command_channel.h"
#include "device/device_record.h"
#include "device/vendor_commands.h"

namespace kq {

// Keeps the controller type of the first reply that reported one: later replies for the same
// working record leave a nonzero chipType as it is.
void TakeChipType(DeviceRecord& record, const IdentifyReply& reply);

// Chooses how the storage behind the controller is reached from chipType, and for a controller
// with an SPI flash identifies the part. False when the record cannot be used: the access mode
// was already chosen by an earlier candidate, the controller type is unknown (above 3), or the
// flash part could not be identified.
bool SetAccessMode(const CommandChannel& channel, DeviceRecord& record);

// Asks the controller behind record.diskPath to identify itself (under record.commandMutex) and
// applies the two rules above. False when the controller does not answer or is refused.
bool RunIdentifyStep(const CommandChannel& channel, DeviceRecord& record);

}  // namespace kq
