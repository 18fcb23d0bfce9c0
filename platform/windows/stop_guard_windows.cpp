#include <atomic>
#include <string_view>

#include "platform/common/notice_line.h"
#include "platform/common/stop_advice.h"
#include "platform/common/stop_guard.h"
#include "platform/windows/win32_api.h"

namespace kq {
namespace {

std::atomic<bool> holding{false};
std::atomic<bool> heldBack{false};
StopAdvice advice;
StopNotices notices;
NoticeLine noticeLine;

// The longest a closing console waits for the write to end; Windows ends the process itself
// soon after, whatever the handler does.
constexpr DWORD kCloseWaitMs = 20000;

void Say(std::string_view text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

// Notices start on a line of their own, never on the progress line.
void SayOnItsOwnLine(std::initializer_list<std::string_view> parts) {
  noticeLine.Say(parts, Say);
}

void SayHeldBack() {
  SayOnItsOwnLine({notices.HeldBack()});
}

void SayStopped() {
  const std::string_view text = advice.Get();
  SayOnItsOwnLine({notices.Stopped(), text.empty() ? "" : notices.BeforeAdvice(), text, "\n"});
}

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!holding.load())
    return FALSE;  // the default: the process ends
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    SayHeldBack();
    for (DWORD waited = 0; holding.load() && waited < kCloseWaitMs; waited += 50)
      Sleep(50);
    return FALSE;
  }
  if (heldBack.exchange(true)) {
    SayStopped();
    ExitProcess(kStoppedExitStatus);
  }
  SayHeldBack();
  return TRUE;
}

}  // namespace

void InstallStopGuard() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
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
