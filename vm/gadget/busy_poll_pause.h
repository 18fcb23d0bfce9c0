#pragma once

#include <optional>

namespace kq::gadget {

// Carries the tool's real pauses between busy status polls into the emulated reader's virtual
// clock.
//
// In-process, the tool's sleeps move the virtual clock, so the flash finishes after a fixed
// number of polls. Through a real USB stack the tool sleeps in real time and every command takes
// its real, varying time. The gadget therefore keeps the emulator's own latency for every
// command and adds only the real time from the arrival of a status read that found the flash
// busy to the arrival of the next command: the tool's sleep before its next poll, plus the
// poll's own trip through the stack. Measured from arrival to arrival the pause is never shorter
// than the sleep, however late the gadget's threads run, so the flash is never still busy at a
// poll where it was ready in-process; the polls come out as they do in-process as long as that
// overshoot stays below the gap between a busy time and the next multiple of the poll interval
// (half a second for a chip erase; for program and status write one poll after the sleep
// finds the flash ready either way).
class BusyPollPause {
 public:
  // The virtual milliseconds to add before the command that arrives at realNowMs.
  double PauseBefore(double realNowMs) {
    if (!busySince_)
      return 0;
    const double pause = realNowMs > *busySince_ ? realNowMs - *busySince_ : 0;
    busySince_.reset();
    return pause;
  }

  // After each command: whether it was a status read that found the flash busy, and the real
  // time when it arrived.
  void After(bool busyStatusRead, double arrivedMs) {
    busySince_ = busyStatusRead ? std::optional<double>(arrivedMs) : std::nullopt;
  }

 private:
  std::optional<double> busySince_;
};

}  // namespace kq::gadget
