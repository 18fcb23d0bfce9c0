#pragma once

#include <string_view>

#include "ports/clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// Hears of every command the device layer sends, as it comes back (also one that could not be
// sent: the disk would not open), and of the step a flash procedure gave up at. Called on the
// sender's thread, in order; a listener must not send commands itself.
class CommandObserver {
 public:
  virtual ~CommandObserver() = default;
  virtual void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                         const ScsiOutcome& outcome) = 0;
  // stepCode: the negative code of the failing step of a flash procedure.
  virtual void OnFlashStepFailed(std::u16string_view /*diskPath*/, int /*stepCode*/) {}
};

// What every device command needs from the platform: the pass-through transport, a clock for the
// busy waits of the flash, and optionally someone who hears of every command.
struct CommandChannel {
  ScsiTransport& transport;
  Clock& clock;
  CommandObserver* observer = nullptr;
};

}  // namespace kq
