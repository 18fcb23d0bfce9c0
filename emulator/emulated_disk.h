#pragma once

#include <cstdint>
#include <mutex>

#include "emulator/reader_controller.h"
#include "emulator/virtual_clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// An open disk of an emulated reader: turns a pass-through request into one command for the
// reader's controller. A request that the platform itself would refuse (wrong structure length,
// no buffer for a data phase, a CDB length beyond 16) fails without reaching the reader.
class EmulatedDisk : public ScsiDevice {
 public:
  EmulatedDisk(ReaderController& reader, std::mutex& commandLock, VirtualClock& clock);
  bool Execute(PassThroughRequest& request) override;

 private:
  ReaderController& reader_;
  std::mutex& commandLock_;
  VirtualClock& clock_;
  const uint64_t generation_;
};

}  // namespace kq
