#pragma once

#include <cstdint>
#include <mutex>

#include "emulator/reader_controller.h"
#include "emulator/virtual_clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// An open disk of an emulated reader: hands one command to the reader's controller. A command
// that the platform itself would refuse (no command block or one beyond 16 bytes, a data phase
// without data) or that takes another time-out than the command set's fails without reaching
// the reader.
class EmulatedDisk : public ScsiDevice {
 public:
  EmulatedDisk(ReaderController& reader, std::mutex& commandLock, VirtualClock& clock);
  ScsiOutcome Execute(const ScsiCommand& command) override;

 private:
  ReaderController& reader_;
  std::mutex& commandLock_;
  VirtualClock& clock_;
  const uint64_t generation_;
};

}  // namespace kq
