#pragma once

#include "app/main_dlg.h"

namespace kq {

// What the application object needs of its platform.
class ApplicationPlatform {
 public:
  virtual ~ApplicationPlatform() = default;
  // Registers the common control classes the main window uses (the progress bar among them) and
  // runs the framework's own application initialisation.
  virtual void InitialiseFramework() = 0;
  // Creates the main window from template 102, calls dialog.OnInitDialog before showing it and
  // delivers the window's events to the dialog's handlers until the modal run ends. Returns the
  // run's result.
  virtual int RunMainWindow(CKQ4806FwUpdateToolDlg& dialog) = 0;
};

// The application: runs the main window modally once; the program ends when it closes.
class CKQ4806FwUpdateToolApp {
 public:
  // ports.window is the window system of the main window that platform.RunMainWindow runs.
  CKQ4806FwUpdateToolApp(ApplicationPlatform& platform, const MainWindowPorts& ports)
      : platform_(platform), ports_(ports) {}

  // Returns false, so that the program ends when it returns.
  bool InitInstance();

  // The main window while it runs, else null.
  CKQ4806FwUpdateToolDlg* MainWindow() const { return m_pMainWnd; }

 private:
  ApplicationPlatform& platform_;
  MainWindowPorts ports_;
  CKQ4806FwUpdateToolDlg* m_pMainWnd = nullptr;
};

}  // namespace kq
