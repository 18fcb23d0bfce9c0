#include "device/pass_through.h"

#include <memory>

namespace kq {
namespace {

void Tell(const CommandChannel& channel, const DeviceRecord& record, const ScsiCommand& command,
          const ScsiOutcome& outcome) {
  if (channel.observer != nullptr)
    channel.observer->OnCommand(DeviceTextView(record.diskPath), command, outcome);
}

}  // namespace

int SendPassThrough(const CommandChannel& channel, DeviceRecord record,
                    const ScsiCommand& command) {
  if (DeviceTextEmpty(record.diskPath))
    return 0;
  // Opened for this one command only: no handle outlives it, so a reader that leaves between
  // two commands cannot be addressed through a stale handle.
  OpenedDisk disk = channel.transport.Open(DeviceTextView(record.diskPath));
  if (disk.device == nullptr) {
    Tell(channel, record, command, disk.failure);
    return 0;
  }
  const ScsiOutcome outcome = disk.device->Execute(command);
  disk.device.reset();
  Tell(channel, record, command, outcome);
  // The controller reports some completed commands with status 1; both 0 and 1 mean done.
  const bool accepted = outcome.scsiStatus == 0 || outcome.scsiStatus == 1;
  return outcome.answered() && accepted ? 1 : 0;
}

}  // namespace kq
