#include "emulator/paced_transport.h"

#include <cmath>
#include <utility>

namespace kq {
namespace {

class PacedDevice final : public ScsiDevice {
 public:
  PacedDevice(std::unique_ptr<ScsiDevice> inner, PacedTransport& pacing)
      : inner_(std::move(inner)), pacing_(pacing) {}

  ScsiOutcome Execute(const ScsiCommand& command) override {
    const ScsiOutcome outcome = inner_->Execute(command);
    pacing_.Pace();
    return outcome;
  }

 private:
  std::unique_ptr<ScsiDevice> inner_;
  PacedTransport& pacing_;
};

}  // namespace

PacedTransport::PacedTransport(ScsiTransport& inner, const Clock& virtualClock, Clock& realClock)
    : inner_(inner), virtualClock_(virtualClock), realClock_(realClock) {}

OpenedDisk PacedTransport::Open(std::u16string_view diskPath) {
  OpenedDisk disk = inner_.Open(diskPath);
  if (disk.device)
    disk.device = std::make_unique<PacedDevice>(std::move(disk.device), *this);
  return disk;
}

void PacedTransport::Pace() {
  std::lock_guard hold(lock_);
  const double virtualNow = virtualClock_.NowMs();
  const double realNow = realClock_.NowMs();
  if (!anchor_) {
    anchor_ = Anchor{realNow, virtualNow};
    return;
  }
  const double due = anchor_->realMs + (virtualNow - anchor_->virtualMs);
  if (due <= realNow) {
    anchor_ = Anchor{realNow, virtualNow};
    return;
  }
  // Sleeps of whole milliseconds only: what is left over is caught up after a later command.
  const double behindMs = std::floor(due - realNow);
  if (behindMs >= 1)
    realClock_.SleepMs(static_cast<uint32_t>(behindMs));
}

}  // namespace kq
