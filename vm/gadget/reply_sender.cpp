#include "vm/gadget/reply_sender.h"

namespace kq::gadget {

bool SendReply(const CommandReply& reply, RestartOrder order, const ReplySteps& steps) {
  if (!reply.status)
    return true;  // silent: the host times out
  if (reply.restart && order == RestartOrder::kBeforeStatus) {
    steps.restart();
    return true;
  }
  // Leaving the bus drops whatever the device controller still holds for the host, so the
  // restart waits until the host has the status itself, not only until the controller took it.
  if (reply.restart)
    steps.awaitDelivery();
  const bool sent =
      (reply.dataIn.empty() || steps.sendIn(reply.dataIn)) && steps.sendIn(*reply.status);
  // The controller restarts whether or not the host took the status.
  if (reply.restart)
    steps.restart();
  return sent;
}

}  // namespace kq::gadget
