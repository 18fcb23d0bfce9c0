#include "emulator/paced_transport.h"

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
    : inner_(inner), pacer_(virtualClock, realClock) {}

OpenedDisk PacedTransport::Open(std::u16string_view diskPath) {
  OpenedDisk disk = inner_.Open(diskPath);
  if (disk.device)
    disk.device = std::make_unique<PacedDevice>(std::move(disk.device), *this);
  return disk;
}

}  // namespace kq
