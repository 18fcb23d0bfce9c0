#pragma once

#include "app/application.h"
#include "platform/windows/main_window.h"

namespace kq {

// The application object's platform on Windows: the common controls and the main window as a
// real dialog.
class Win32ApplicationPlatform final : public ApplicationPlatform {
 public:
  explicit Win32ApplicationPlatform(Win32MainWindow& window) : window_(window) {}
  void InitialiseFramework() override;
  int RunMainWindow(CKQ4806FwUpdateToolDlg& dialog) override;

 private:
  Win32MainWindow& window_;
};

}  // namespace kq
