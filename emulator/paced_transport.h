#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "ports/clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// Lets commands to an emulated reader take as long in real time as they take on the emulator's
// virtual clock (bus latency, the tool's sleeps between status polls), so that a person watching
// the demo sees an update progress as it would on a real reader. After every command it sleeps
// until real time has caught up with virtual time since the last point where the two were
// matched; when real time is ahead (the user was looking at the window), that point moves to now.
class PacedTransport final : public ScsiTransport {
 public:
  PacedTransport(ScsiTransport& inner, const Clock& virtualClock, Clock& realClock);

  OpenedDisk Open(std::u16string_view diskPath) override;

  // Catches real time up with virtual time (after each command).
  void Pace();

 private:
  struct Anchor {
    double realMs = 0;
    double virtualMs = 0;
  };

  ScsiTransport& inner_;
  const Clock& virtualClock_;
  Clock& realClock_;
  std::mutex lock_;
  std::optional<Anchor> anchor_;
};

}  // namespace kq
