#include "emulator/reader_clocks.h"

namespace kq {

ReaderClocks::ReaderClocks(VirtualClock& unbound, Clock& realClock)
    : realClock_(realClock), unbound_(std::make_unique<Timeline>(unbound, realClock)) {}

ReaderClocks::~ReaderClocks() = default;

VirtualClock& ReaderClocks::AddReader() {
  VirtualClock& clock = readerClocks_.emplace_back();
  readers_.push_back(std::make_unique<Timeline>(clock, realClock_));
  return clock;
}

void ReaderClocks::CommandDone(const VirtualClock& readerClock) {
  Timeline* reader = Of(readerClock);
  if (reader == nullptr)
    return;
  {
    std::lock_guard hold(threadsLock_);
    threadReader_[std::this_thread::get_id()] = reader;
  }
  reader->pacer.Pace();
}

void ReaderClocks::SleepMs(uint32_t milliseconds) {
  Timeline& timeline = OfThisThread();
  timeline.clock.SleepMs(milliseconds);
  timeline.pacer.Pace();
}

void ReaderClocks::SleepUs(uint32_t microseconds) {
  Timeline& timeline = OfThisThread();
  timeline.clock.SleepUs(microseconds);
  timeline.pacer.Pace();
}

double ReaderClocks::NowMs() const {
  return OfThisThread().clock.NowMs();
}

ReaderClocks::Timeline* ReaderClocks::Of(const VirtualClock& clock) {
  for (const auto& reader : readers_) {
    if (&reader->clock == &clock)
      return reader.get();
  }
  return nullptr;
}

ReaderClocks::Timeline& ReaderClocks::OfThisThread() const {
  std::lock_guard hold(threadsLock_);
  const auto bound = threadReader_.find(std::this_thread::get_id());
  return bound != threadReader_.end() ? *bound->second : *unbound_;
}

}  // namespace kq
