#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "platform/common/notice_line.h"
#include "platform/common/stop_advice.h"
#include "platform/common/stop_guard.h"

namespace kq {
namespace {

// Read and changed by the handler, which may run on any thread of the process (update --all
// writes readers from several): lock-free atomics only.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> holding{false};
std::atomic<bool> heldBack{false};
StopAdvice advice;
StopNotices notices;
NoticeLine noticeLine;

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void Say(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0)
      return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Notices start on a line of their own, never on the progress line.
void SayOnItsOwnLine(std::initializer_list<std::string_view> parts) {
  noticeLine.Say(parts, Say);
}

void Install(int signalNumber);

// Outside a write the request does what it does to any program: Ctrl-Z stops the tool until it
// is continued (and the guard is back in place then); the others end it.
void ActAsUsual(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  Install(signalNumber);
}

// Async-signal-safe: atomics, write, _exit, signal, sigprocmask, sigaction and raise only.
void OnStopRequest(int signalNumber) {
  const int savedErrno = errno;
  if (!holding.load()) {
    ActAsUsual(signalNumber);
  } else if (!heldBack.exchange(true)) {
    SayOnItsOwnLine({notices.HeldBack()});
  } else {
    const std::string_view text = advice.Get();
    SayOnItsOwnLine({notices.Stopped(), text.empty() ? "" : notices.BeforeAdvice(), text, "\n"});
    _exit(kStoppedExitStatus);
  }
  errno = savedErrno;
}

void Install(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = OnStopRequest;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a held-back request must not make a system call of the write fail.
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallStopGuard() {
  for (const int signalNumber : kGuardedSignals)
    Install(signalNumber);
  // A reader of the output that goes away (`| head`, a `tee` killed by Ctrl-C) must not end the
  // tool in the middle of a write: the write to the pipe fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
}

void HoldStopRequests(bool hold) {
  // One stretch, one warning: a request held back in it counts until the stretch ends, whatever
  // phase the second one lands in.
  if (!holding.exchange(hold))
    heldBack.store(false);
}

void ShareLiveProgress(LiveProgress* progress) {
  noticeLine.Share(progress);
}

void SetStopAdvice(std::string_view text) {
  advice.Set(text);
}

void SetStopTexts(const StopTexts& texts) {
  notices.Set(texts);
}

}  // namespace kq
