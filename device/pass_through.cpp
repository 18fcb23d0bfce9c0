#include "device/pass_through.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace kq {

PassThroughRequest MakePassThroughRequest() {
  PassThroughRequest request;
  // The platform reads the whole block, padding included: nothing may be left undefined.
  std::memset(&request, 0, sizeof request);
  request.Length = kScsiPassThroughDirectSize;
  request.PathId = 0;
  request.TargetId = 1;
  request.Lun = 0;
  request.SenseInfoLength = sizeof request.SenseInfo;
  request.SenseInfoOffset = offsetof(PassThroughRequest, SenseInfo);
  request.TimeOutValue = kCommandTimeoutSeconds;
  return request;
}

int SendPassThrough(const CommandChannel& channel, DeviceRecord record,
                    PassThroughRequest& request) {
  if (DeviceTextEmpty(record.diskPath))
    return 0;
  // Opened for this one command only: no handle outlives it, so a reader that leaves between
  // two commands cannot be addressed through a stale handle.
  std::unique_ptr<ScsiDevice> device = channel.transport.Open(DeviceTextView(record.diskPath));
  if (device == nullptr)
    return 0;
  const bool called = device->Execute(request);
  // The controller reports some completed commands with status 1; both 0 and 1 mean done.
  const bool accepted = request.ScsiStatus == 0 || request.ScsiStatus == 1;
  return called && accepted ? 1 : 0;
}

}  // namespace kq
