#include "emulator/real_time_pacer.h"

#include <cmath>

namespace kq {

RealTimePacer::RealTimePacer(const Clock& virtualClock, Clock& realClock)
    : virtualClock_(virtualClock), realClock_(realClock) {}

void RealTimePacer::Pace() {
  if (const uint32_t behindMs = BehindMs(); behindMs > 0)
    realClock_.SleepMs(behindMs);
}

uint32_t RealTimePacer::BehindMs() {
  std::lock_guard hold(lock_);
  const double virtualNow = virtualClock_.NowMs();
  const double realNow = realClock_.NowMs();
  if (!anchor_) {
    anchor_ = Anchor{realNow, virtualNow};
    return 0;
  }
  const double due = anchor_->realMs + (virtualNow - anchor_->virtualMs);
  if (due <= realNow) {
    anchor_ = Anchor{realNow, virtualNow};
    return 0;
  }
  return static_cast<uint32_t>(std::floor(due - realNow));
}

}  // namespace kq
