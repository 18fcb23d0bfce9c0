#pragma once

namespace kq {

// While a reader's flash is being changed, a request to stop (Ctrl-C, a terminal that closes,
// a polite kill; on Windows the console's Ctrl-C and close events) must not cut the write off
// in the middle: the first one is answered with a warning and the tool goes on; a second one
// stops it at once, and the update's journal lets the next run finish the job. Outside such a
// stretch, a request to stop stops the tool as usual.

// Takes over the stop requests; call once, early, from the main thread.
void InstallStopGuard();
// Starts or ends a stretch in which stop requests are held back.
void HoldStopRequests(bool hold);

// What the first held-back request is answered with.
inline constexpr const char kStopHeldBackText[] =
    "the update is writing the reader; stopping now would leave it unfinished \xE2\x80\x94 press "
    "Ctrl-C again to stop anyway\n";
// The exit status of a tool stopped by the second request.
inline constexpr int kStoppedExitStatus = 130;

}  // namespace kq
