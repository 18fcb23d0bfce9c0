#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "emulator/virtual_clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// Keeps emulated readers in step with the wall clock: after each command the caller waits until
// as much real time has passed as the emulator's virtual clock has moved, so a person watching
// sees a check or an update take as long as it would on a real reader. Time that passes while no
// command runs (the user reading the window) is not saved up for later commands.
class RealTimeTransport final : public ScsiTransport {
 public:
  RealTimeTransport(ScsiTransport& emulated, const VirtualClock& clock);
  std::unique_ptr<ScsiDevice> Open(std::u16string_view diskPath) override;

  // Waits until the wall clock has caught up with the virtual one.
  void CatchUp();

 private:
  using RealClock = std::chrono::steady_clock;

  ScsiTransport& emulated_;
  const VirtualClock& clock_;
  std::mutex lock_;
  double virtualMark_;
  RealClock::time_point realMark_;
};

}  // namespace kq
