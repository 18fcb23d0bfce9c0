#include "platform/windows/application_platform.h"

#include <commctrl.h>

namespace kq {

void Win32ApplicationPlatform::InitialiseFramework() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;  // the progress bar among them
  InitCommonControlsEx(&controls);
}

int Win32ApplicationPlatform::RunMainWindow(CKQ4806FwUpdateToolDlg& dialog) {
  return window_.RunModal(dialog);
}

}  // namespace kq
