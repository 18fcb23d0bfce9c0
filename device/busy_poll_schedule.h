#pragma once

#include <cstdint>

namespace kq {

// The pause of the flash busy wait before its next status poll, in microseconds, once the wait
// has lasted `waitedMs` for an operation whose poll interval in the part table is `intervalMs`.
//
// A fixed pause of the whole interval sees an operation that ends just after a poll one interval
// late: a 1.5 s chip erase polled every second is seen after 2 s, a 0.26 ms page program polled
// every 5 ms after 5 ms. The wait therefore starts with short pauses and lets them grow with the
// time already waited:
//
//   pause = waited / 64, at least interval / 64, at most interval
//
// It sees an operation at most one pause and one poll after its end: within 1/64 of the
// operation's own length, or of the interval for an operation shorter than that, whatever the
// length, which the wait does not know.
//
// The part's interval stays the longest pause, as before; the pauses reach it after 64 intervals
// of waiting. The polls of one wait are bounded: at most 64 in its first interval (pauses of
// interval / 64), at most 269 from there to 64 intervals (each poll adds at least 1/64 to the
// time waited, and 1.015625^269 > 64), then one per interval as before. So a wait sends at most
// kMaxExtraBusyPolls more polls than one that paused the whole interval every time. An interval
// of 0 polls without pausing, as before.
uint32_t BusyPollPauseUs(uint32_t intervalMs, double waitedMs);

inline constexpr uint32_t kMaxExtraBusyPolls = 64 + 269;

}  // namespace kq
