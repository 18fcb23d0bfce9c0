#pragma once

#include <memory>

#include "emulator/real_time_pacer.h"
#include "ports/clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// Lets commands to emulated readers that share one virtual clock take as long in real time as
// they take on that clock (bus latency, the tool's sleeps between status polls), so that a person
// watching the demo sees an update progress as it would on a real reader. After every command the
// sending thread waits until real time has caught up with the clock (see RealTimePacer).
//
// One clock for all readers: commands to several readers add up. Readers that must overlap in
// real time keep a clock each (EmulatedSystem::CreateAtDeviceSpeed).
class PacedTransport final : public ScsiTransport {
 public:
  PacedTransport(ScsiTransport& inner, const Clock& virtualClock, Clock& realClock);

  OpenedDisk Open(std::u16string_view diskPath) override;

  // Catches real time up with virtual time (after each command).
  void Pace() { pacer_.Pace(); }

 private:
  ScsiTransport& inner_;
  RealTimePacer pacer_;
};

}  // namespace kq
