#include "emulator/emulated_disk.h"

#include "device/pass_through.h"

namespace kq {

namespace {

// What the platform itself would refuse before a command reaches the device (no command block,
// one longer than 16 bytes, a data phase without data), and what the tool must never send: a
// time-out other than the command set's. Refused here so that a fault of the tool shows in every
// test instead of passing the emulator and failing on a real reader.
bool PlatformAccepts(const ScsiCommand& command) {
  if (command.cdb.empty() || command.cdb.size() > 16)
    return false;
  if (command.timeoutSeconds != kCommandTimeoutSeconds)
    return false;
  return (command.direction == DataDirection::kNone) == command.data.empty();
}

}  // namespace

EmulatedDisk::EmulatedDisk(ReaderController& reader, std::mutex& commandLock,
                           const CommandDone& commandDone)
    : reader_(reader),
      commandLock_(commandLock),
      commandDone_(commandDone),
      generation_(reader.Generation()) {}

ScsiOutcome EmulatedDisk::Execute(const ScsiCommand& command) {
  if (!PlatformAccepts(command))
    return ScsiOutcome::Failed(ScsiFailure::kRefused);
  std::optional<uint8_t> status;
  {
    std::lock_guard hold(commandLock_);
    if (reader_.Generation() != generation_)
      return ScsiOutcome::Failed(ScsiFailure::kGone);  // the device has gone meanwhile
    status = reader_.Execute(command);
  }
  if (!status)
    reader_.Clock().Advance(1000.0 * command.timeoutSeconds);
  if (commandDone_)
    commandDone_(reader_);
  return status ? ScsiOutcome::Answered(*status) : ScsiOutcome::Failed(ScsiFailure::kTimeout);
}

}  // namespace kq
