#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/common/stop_guard.h"

namespace kq {
namespace {

std::atomic<bool> holding{false};
volatile sig_atomic_t heldBack = 0;

// Async-signal-safe: only write, _exit, signal and raise.
void OnStopRequest(int signalNumber) {
  if (!holding.load()) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  if (heldBack == 0) {
    heldBack = 1;
    const ssize_t ignored = write(STDERR_FILENO, kStopHeldBackText, sizeof kStopHeldBackText - 1);
    (void)ignored;
    return;
  }
  _exit(kStoppedExitStatus);
}

}  // namespace

void InstallStopGuard() {
  struct sigaction action {};
  action.sa_handler = OnStopRequest;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a held-back request must not make a system call of the write fail.
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signalNumber, &action, nullptr);
}

void HoldStopRequests(bool hold) {
  heldBack = 0;
  holding.store(hold);
}

}  // namespace kq
