#include "app/application.h"

namespace kq {

bool CKQ4806FwUpdateToolApp::InitInstance() {
  platform_.InitialiseFramework();
  {
    CKQ4806FwUpdateToolDlg dialog(ports_);
    m_pMainWnd = &dialog;
    platform_.RunMainWindow(dialog);
    m_pMainWnd = nullptr;  // the window dies with this block
  }
  return false;
}

}  // namespace kq
