#pragma once

#include <functional>
#include <string_view>

#include "app/icon_placement.h"
#include "ports/window_system.h"

namespace kq {

// What every host of the main window does alike: a call from a worker, message boxes included,
// is carried out on the window's thread while the worker waits; workers run on detached threads
// of their own; a minimised window draws its icon in the middle of its client area. A host
// supplies the few primitives of its platform below.
class WindowHost : public WindowSystem {
 public:
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageBoxIcon icon) final;
  bool AskYesNo(std::string_view text, std::string_view caption) final;
  void RunOnWindowThread(std::function<void()> call) final;
  bool StartWorker(std::function<void()> work) override;
  void DrawCentredIcon(IconHandle icon) final;

 protected:
  // The sizes the icon of a minimised window is placed by, in pixels.
  struct IconGeometry {
    int clientWidth = 0;
    int clientHeight = 0;
    int iconWidth = 0;
    int iconHeight = 0;
  };

  virtual bool OnWindowThread() const = 0;
  // Has the window's thread run the call, and returns when it has; the caller is another
  // thread. The window's thread goes on handling its events meanwhile.
  virtual void SendToWindowThread(std::function<void()>& call) = 0;
  // A modal box owned by the window, on the window's thread; returns when the user closed it.
  virtual void ShowMessageBoxNow(std::string_view text, std::string_view caption,
                                 MessageBoxIcon icon) = 0;
  // A modal question with Yes and No, on the window's thread; true for Yes.
  virtual bool AskYesNoNow(std::string_view text, std::string_view caption) = 0;
  virtual IconGeometry MinimisedIconGeometry() const = 0;
  // Erases the icon's background and draws it at the origin.
  virtual void PaintIconAt(IconHandle icon, IconOrigin origin) = 0;
};

}  // namespace kq
