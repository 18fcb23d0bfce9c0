#include "platform/windows/scsi_pass_through_direct.h"

#include <algorithm>
#include <cstring>

#include "platform/windows/win32_api.h"

namespace kq {

PassThroughRequest MakePassThroughRequest(const ScsiCommand& command) {
  PassThroughRequest request;
  std::memset(&request, 0, sizeof request);
  request.Length = kScsiPassThroughDirectSize;
  request.PathId = 0;
  request.TargetId = 1;
  request.Lun = 0;
  request.CdbLength = static_cast<uint8_t>(std::min<std::size_t>(command.cdb.size(), 16));
  std::copy_n(command.cdb.begin(), request.CdbLength, request.Cdb);
  request.SenseInfoLength = sizeof request.SenseInfo;
  request.SenseInfoOffset = offsetof(PassThroughRequest, SenseInfo);
  request.DataIn = command.direction == DataDirection::kIn ? kScsiIoctlDataIn : kScsiIoctlDataOut;
  request.DataTransferLength = static_cast<uint32_t>(command.data.size());
  request.DataBuffer = command.data.empty() ? nullptr : command.data.data();
  request.TimeOutValue = command.timeoutSeconds;
  return request;
}

ScsiOutcome PassThroughOutcome(bool called, uint32_t lastError, const PassThroughRequest& request) {
  if (called)
    return ScsiOutcome::Answered(request.ScsiStatus);
  const auto code = static_cast<int32_t>(lastError);
  switch (lastError) {
    case ERROR_ACCESS_DENIED:
      return ScsiOutcome::Failed(ScsiFailure::kNoAccess, code);
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
      return ScsiOutcome::Failed(ScsiFailure::kTimeout, code);
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
      return ScsiOutcome::Failed(ScsiFailure::kGone, code);
    case ERROR_INVALID_PARAMETER:
      return ScsiOutcome::Failed(ScsiFailure::kRefused, code);
    default:
      return ScsiOutcome::Failed(ScsiFailure::kIoError, code);
  }
}

}  // namespace kq
