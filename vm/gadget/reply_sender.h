#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "vm/gadget/bulk_only_reader.h"

namespace kq::gadget {

// When the reader leaves the bus for a restart, relative to the status of the command that
// restarted it.
enum class RestartOrder {
  // As a controller does: it finishes the command, and leaves once the host has read the
  // status.
  kAfterStatus,
  // A controller that restarts too early: the status never goes out, and the host's storage
  // driver sees the device gone in the middle of the command.
  kBeforeStatus,
};

// What sending a reply needs from the transport.
struct ReplySteps {
  // From here on an IN write returns only once the host has read its bytes.
  std::function<void()> awaitDelivery;
  // Writes to the bulk IN endpoint; false when the transfer failed.
  std::function<bool(std::span<const uint8_t>)> sendIn;
  // The controller restarted: leave the bus and come back.
  std::function<void()> restart;
};

// Sends the data and status of one command and carries out the restart the command caused, in
// the given order. False when a write failed.
bool SendReply(const CommandReply& reply, RestartOrder order, const ReplySteps& steps);

}  // namespace kq::gadget
