#pragma once

#include "ports/clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// What every device command needs from the platform: the pass-through transport and, for the
// busy waits of the flash, a clock.
struct CommandChannel {
  ScsiTransport& transport;
  Clock& clock;
};

}  // namespace kq
