#include "app/window_host.h"

#include "app/detached_thread.h"

namespace kq {

void WindowHost::ShowMessageBox(std::string_view text, std::string_view caption,
                                MessageBoxIcon icon) {
  RunOnWindowThread([&] { ShowMessageBoxNow(text, caption, icon); });
}

bool WindowHost::AskYesNo(std::string_view text, std::string_view caption) {
  bool yes = false;
  RunOnWindowThread([&] { yes = AskYesNoNow(text, caption); });
  return yes;
}

void WindowHost::RunOnWindowThread(std::function<void()> call) {
  if (OnWindowThread()) {
    call();
    return;
  }
  // Nothing of this object is touched once the call has run: it may have ended the window.
  SendToWindowThread(call);
}

bool WindowHost::StartWorker(std::function<void()> work) {
  return StartDetachedThread(std::move(work));
}

void WindowHost::DrawCentredIcon(IconHandle icon) {
  const IconGeometry geometry = MinimisedIconGeometry();
  PaintIconAt(icon, CentredIconOrigin(geometry.clientWidth, geometry.clientHeight,
                                      geometry.iconWidth, geometry.iconHeight));
}

}  // namespace kq
