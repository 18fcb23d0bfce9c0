#include "emulator/emulated_disk.h"

#include <algorithm>
#include <iterator>

#include "device/pass_through.h"
#include "emulator/scsi_command.h"

namespace kq {

namespace {

// The tool's commands all take the command set's time-out, and leave the bytes behind a command
// block's length zero: a request that does not is a fault of the tool, refused here so that it
// shows in every test instead of passing the emulator and failing on a real reader.
bool PlatformAccepts(const PassThroughRequest& request) {
  if (request.Length != kScsiPassThroughDirectSize)
    return false;
  if (request.CdbLength == 0 || request.CdbLength > sizeof request.Cdb)
    return false;
  if (request.TimeOutValue != kCommandTimeoutSeconds)
    return false;
  if (std::any_of(request.Cdb + request.CdbLength, std::end(request.Cdb),
                  [](uint8_t byte) { return byte != 0; })) {
    return false;
  }
  if (request.DataIn != kScsiIoctlDataIn && request.DataIn != kScsiIoctlDataOut)
    return false;
  return request.DataTransferLength == 0 || request.DataBuffer != nullptr;
}

DataDirection DirectionOf(const PassThroughRequest& request) {
  if (request.DataIn == kScsiIoctlDataIn)
    return DataDirection::kIn;
  return request.DataTransferLength == 0 ? DataDirection::kNone : DataDirection::kOut;
}

}  // namespace

EmulatedDisk::EmulatedDisk(ReaderController& reader, std::mutex& commandLock, VirtualClock& clock)
    : reader_(reader), commandLock_(commandLock), clock_(clock), generation_(reader.Generation()) {}

bool EmulatedDisk::Execute(PassThroughRequest& request) {
  if (!PlatformAccepts(request))
    return false;
  ScsiCommand command;
  command.cdb = std::span<const uint8_t>(request.Cdb, request.CdbLength);
  command.direction = DirectionOf(request);
  command.data =
      std::span<uint8_t>(static_cast<uint8_t*>(request.DataBuffer), request.DataTransferLength);
  std::optional<uint8_t> status;
  {
    std::lock_guard hold(commandLock_);
    if (reader_.Generation() != generation_)
      return false;  // the device has gone meanwhile
    status = reader_.Execute(command);
  }
  if (!status) {
    clock_.Advance(1000.0 * request.TimeOutValue);
    return false;
  }
  request.ScsiStatus = *status;
  return true;
}

}  // namespace kq
