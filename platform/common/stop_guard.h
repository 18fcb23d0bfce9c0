#pragma once

#include <string_view>

#include "platform/common/notice_line.h"

namespace kq {

// From the first change of a reader's flash to the end of its update (the erase, the write, the
// read-back, the comparison, the write protection and the restart), a request to stop (Ctrl-C,
// Ctrl-\, Ctrl-Z, a terminal that closes, a polite kill; on Windows the console's Ctrl-C and
// close events) must not cut the update off: the first one is answered with a warning and the
// tool goes on; a second one, in whatever phase of the same stretch, stops it at once, saying
// what state the reader is left in and what to run, and the update's journal lets that run
// finish the job. Outside such a stretch, a request to stop stops the tool as usual. A closed
// output (a pipe whose reader went away) never stops the tool: writes to it fail, and the tool
// finishes its work.

// Takes over the stop requests; call once, early, from the main thread.
void InstallStopGuard();
// Starts or ends a stretch in which stop requests are held back; starting one that runs already
// changes nothing. Any thread may call it.
void HoldStopRequests(bool hold);
// What a second stop request says before the tool ends: the state the reader is left in and
// the command that finishes the job (one line, no line end). Set it before the stretch starts;
// it is cut to the guard's buffer. An empty text says only that the reader is left unfinished.
void SetStopAdvice(std::string_view advice);

// The progress drawn in place on standard error, if any (null: none): a notice clears its lines
// first, starts on a line of its own and fits the terminal's width, and the next redraw starts
// below it.
void ShareLiveProgress(LiveProgress* progress);

// What the first held-back request is answered with, on a line of its own.
inline constexpr const char kStopHeldBackText[] =
    "\nthe update is writing the reader; stopping now would leave it unfinished \xE2\x80\x94 press "
    "Ctrl-C again to stop anyway\n";
// What a second request says before the advice.
inline constexpr const char kStoppedText[] = "\nstopped: the reader's update is left unfinished";
// What the notices say, in the person's language. The guard keeps the pointers, not copies, and
// its handler reads them while it runs: give texts that live as long as the program (string
// literals), and set them before the first stretch.
struct StopTexts {
  const char* heldBack = kStopHeldBackText;
  const char* stopped = kStoppedText;
  const char* beforeAdvice = "; ";  // between the stopped text and the advice
};
void SetStopTexts(const StopTexts& texts);

// The exit status of a tool stopped by the second request.
inline constexpr int kStoppedExitStatus = 130;

}  // namespace kq
