#include "app/main_dlg.h"

#include <string>

#include "app/about_dlg.h"
#include "app/window_ids.h"

namespace kq {

CKQ4806FwUpdateToolDlg::CKQ4806FwUpdateToolDlg(const MainWindowPorts& ports)
    : ports_(ports),
      status_(ports.window),
      windowHost_(ports.window, status_, [this] { reportPending_ = true; }) {
  InitFirmwareImage(m_shared.deviceImage);
  InitFirmwareImage(m_shared.programImage);
}

CKQ4806FwUpdateToolDlg::~CKQ4806FwUpdateToolDlg() {
  if (!m_shared.devices.Empty())
    FreeDeviceList(m_shared.devices);
  ReleaseSections(m_shared.programImage);
  ReleaseSections(m_shared.deviceImage);
}

int CKQ4806FwUpdateToolDlg::OnInitDialog() {
  WindowSystem& window = ports_.window;
  const std::string_view aboutText = kAboutMenuText;
  std::string version;
  GetProgramVersion(ports_.versionSource, version);  // empty when unreadable: caption ends in "_v."
  const std::string caption = std::string(kCaptionPrefix) + version;

  m_hIcon = window.LoadIconResource(kProgramIconResource);
  window.SetControlText(static_cast<int>(ControlId::kUpdate), kUpdateButtonText);
  window.SetControlText(static_cast<int>(ControlId::kExit), kExitButtonText);
  window.SetWindowIcon(m_hIcon);
  window.SetCaption(caption);
  if (!aboutText.empty()) {
    window.AppendSystemMenuSeparator();
    window.AppendSystemMenuItem(IDM_ABOUTBOX, aboutText);
  }

  m_shared.busy.store(0);  // no worker exists yet
  window.ShowControl(static_cast<int>(ControlId::kStatus), true);
  DetectDevices();
  return 0;
}

bool CKQ4806FwUpdateToolDlg::OnSysCommand(uint32_t commandId, intptr_t /*parameter*/) {
  if ((commandId & ~uint32_t{0xF}) != IDM_ABOUTBOX)
    return false;
  CAboutDlg about(ports_.versionSource);
  ports_.window.RunModalDialog(kAboutDialogTemplate, about);
  return true;
}

bool CKQ4806FwUpdateToolDlg::OnPaint() {
  if (!ports_.window.IsMinimized())
    return false;
  ports_.window.DrawCentredIcon(m_hIcon);
  return true;
}

}  // namespace kq
