#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "emulator/real_time_pacer.h"
#include "emulator/virtual_clock.h"
#include "ports/clock.h"

namespace kq {

// Time at device speed for emulated readers that each keep their own.
//
// Every reader has a virtual clock of its own, on which its controller charges each command's bus
// time and its flash measures its busy times, exactly as on the one clock that all readers share
// in virtual time: a reader gets the same commands and gives the same answers at the same virtual
// times either way. Real time follows each reader's clock separately (a RealTimePacer each), so
// commands to different readers from different threads overlap in real time as on real hardware,
// where one shared clock would add them up. The devices do not run on the real clock itself:
// real sleeps come out longer than asked, and a reader would then answer differently from run to
// run and from its virtual-time runs.
//
// As a Clock it is the tool's. The tool pauses between status polls through one clock for all its
// threads; a thread works on one reader at a time, so a pause belongs to the reader the thread
// sent its last command to. The pause moves that reader's clock, and the thread waits it out for
// real. A thread that has sent nothing yet runs on the clock given as `unbound`.
//
// Whoever advances a clock waits for real time on its own thread and under no lock: a thread
// waiting for one reader never holds up another reader's commands. Thread-safe once every reader
// is added.
class ReaderClocks final : public Clock {
 public:
  // realClock must outlive this object.
  ReaderClocks(VirtualClock& unbound, Clock& realClock);
  ~ReaderClocks() override;
  ReaderClocks(const ReaderClocks&) = delete;
  ReaderClocks& operator=(const ReaderClocks&) = delete;

  // The clock of one more reader. All readers are added before the first command.
  VirtualClock& AddReader();

  // After every command to the reader whose clock this is, on the thread that sent it: that
  // thread works on the reader from now on, and waits until real time has caught up with the
  // reader's time. A clock that is not one of these is left alone.
  void CommandDone(const VirtualClock& readerClock);

  void SleepMs(uint32_t milliseconds) override;
  void SleepUs(uint32_t microseconds) override;
  double NowMs() const override;

 private:
  struct Timeline {
    Timeline(VirtualClock& clock, Clock& realClock) : clock(clock), pacer(clock, realClock) {}
    VirtualClock& clock;
    RealTimePacer pacer;
  };

  Timeline* Of(const VirtualClock& clock);
  Timeline& OfThisThread() const;

  Clock& realClock_;
  std::deque<VirtualClock> readerClocks_;
  std::unique_ptr<Timeline> unbound_;
  std::vector<std::unique_ptr<Timeline>> readers_;
  mutable std::mutex threadsLock_;
  std::unordered_map<std::thread::id, Timeline*> threadReader_;
};

}  // namespace kq
