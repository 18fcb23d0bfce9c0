#pragma once

#include "app/application.h"
#include "platform/qt/qt_window_system.h"

namespace kq {

// The application object's platform on Qt: the main window is the window system's dialog, run
// modally. The QApplication must exist before.
class QtApplicationPlatform final : public ApplicationPlatform {
 public:
  explicit QtApplicationPlatform(QtWindowSystem& window) : window_(window) {}

  // Qt's widgets need no class registration; the QApplication has initialised the framework.
  void InitialiseFramework() override {}
  int RunMainWindow(CKQ4806FwUpdateToolDlg& dialog) override { return window_.Run(dialog); }

 private:
  QtWindowSystem& window_;
};

}  // namespace kq
