#include "win/real_time_transport.h"

#include <thread>

namespace kq {
namespace {

// Shorter lags are left to add up: the system's sleeps are coarser than one command.
constexpr double kLeastWaitMs = 10.0;

class RealTimeDevice final : public ScsiDevice {
 public:
  RealTimeDevice(std::unique_ptr<ScsiDevice> emulated, RealTimeTransport& pace)
      : emulated_(std::move(emulated)), pace_(pace) {}

  bool Execute(PassThroughRequest& request) override {
    const bool done = emulated_->Execute(request);
    pace_.CatchUp();
    return done;
  }

 private:
  std::unique_ptr<ScsiDevice> emulated_;
  RealTimeTransport& pace_;
};

}  // namespace

RealTimeTransport::RealTimeTransport(ScsiTransport& emulated, const VirtualClock& clock)
    : emulated_(emulated),
      clock_(clock),
      virtualMark_(clock.NowMs()),
      realMark_(RealClock::now()) {}

std::unique_ptr<ScsiDevice> RealTimeTransport::Open(std::u16string_view diskPath) {
  std::unique_ptr<ScsiDevice> device = emulated_.Open(diskPath);
  if (!device)
    return nullptr;
  return std::make_unique<RealTimeDevice>(std::move(device), *this);
}

void RealTimeTransport::CatchUp() {
  std::unique_lock hold(lock_);
  const double virtualNow = clock_.NowMs();
  const RealClock::time_point realNow = RealClock::now();
  const double ahead = (virtualNow - virtualMark_) -
                       std::chrono::duration<double, std::milli>(realNow - realMark_).count();
  if (ahead <= 0) {
    // The wall clock is ahead (idle time, a slow host): start counting afresh from here.
    virtualMark_ = virtualNow;
    realMark_ = realNow;
    return;
  }
  if (ahead < kLeastWaitMs)
    return;
  hold.unlock();
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ahead));
}

}  // namespace kq
