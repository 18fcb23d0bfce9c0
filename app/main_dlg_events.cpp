#include "app/main_dlg.h"
#include "app/window_ids.h"
#include "app/worker_procedure_host.h"
#include "image/load_program_image.h"

namespace kq {

void CKQ4806FwUpdateToolDlg::OnDeviceChange(DeviceChange /*change*/) {
  // A burst of notifications leads to one detection, 500 ms after the first; while a procedure
  // runs the notifications are its own doing (a restart) or come too late to matter.
  if (m_shared.busy.load() == 0) {
    ports_.window.SetTimer(TIMER_DETECT, kDetectDelayMs);
    m_shared.busy.exchange(1);
  }
}

void CKQ4806FwUpdateToolDlg::OnTimer(uint32_t timerId) {
  if (timerId == TIMER_DETECT) {
    ports_.window.KillTimer(TIMER_DETECT);
    // A window that is about to close starts no new check.
    if (m_shared.busy.load() != 1 || closePending_)
      return;
    // Timers due together may fire in any order; the last check's report must not run beside the
    // next check, which rewrites the versions it reads.
    if (reportPending_)
      RunReport();
    DetectDevices();
  } else if (timerId == TIMER_REPORT) {
    RunReport();
  }
}

void CKQ4806FwUpdateToolDlg::RunReport() {
  ports_.window.KillTimer(TIMER_REPORT);
  reportPending_ = false;
  ProcedureContext context{m_shared, windowHost_, ports_.discovery, ports_.records};
  ReportVersion(context);
}

void CKQ4806FwUpdateToolDlg::DetectDevices() {
  if (!LoadProgramImage(ports_.resources, ports_.window, m_shared.programImage,
                        m_shared.imageFw1Version, m_shared.imageFw2Version)) {
    return;
  }
  m_shared.busy.exchange(1);
  DeviceList& devices = m_shared.devices;
  if (!devices.Empty())
    FreeDeviceList(devices);
  const bool found = EnumerateDevices(ports_.discovery, devices);
  const bool usable = found && devices.count > 0 && devices.records != nullptr;
  FreeDeviceList(devices);  // the check enumerates again by itself
  if (!usable) {
    ShowNoReader();
    m_shared.busy.exchange(0);
    return;
  }
  if (!StartProcedure(CheckDeviceProc))
    m_shared.busy.exchange(0);  // the next notification tries again
}

void CKQ4806FwUpdateToolDlg::ShowNoReader() {
  WindowSystem& window = ports_.window;
  window.ShowControl(static_cast<int>(ControlId::kUpdate), false);
  const std::optional<std::string> text = window.LoadString(msg::kConnectDevice);
  window.SetControlText(static_cast<int>(ControlId::kStatus), text.value_or(std::string()));
}

// The Update button may still be shown from an earlier report while a detection, a check or a
// report is under way; only one procedure may use the device list and the reader at a time, and
// the report must not redraw the controls under a running update.
bool CKQ4806FwUpdateToolDlg::UpdateRefused() const {
  return closePending_ || reportPending_ || workersRunning_ > 0;
}

void CKQ4806FwUpdateToolDlg::OnUpdate() {
  if (UpdateRefused() || m_shared.busy.exchange(1) != 0)
    return;
  WindowSystem& window = ports_.window;
  window.EnableControl(static_cast<int>(ControlId::kUpdate), false);
  if (!StartProcedure(UpdateFirmwareProc)) {
    window.EnableControl(static_cast<int>(ControlId::kUpdate), true);
    m_shared.busy.exchange(0);
  }
}

void CKQ4806FwUpdateToolDlg::OnCancel() {
  // An update must not be cut off while it writes, and the window must outlive its worker: the
  // close waits for the worker's end. The window's thread goes on handling events meanwhile.
  if (workersRunning_ > 0) {
    closePending_ = true;
    return;
  }
  ports_.window.EndDialog(kDialogResultCancel);
}

bool CKQ4806FwUpdateToolDlg::StartProcedure(Procedure procedure) {
  WindowSystem& window = ports_.window;
  ++workersRunning_;
  const bool started = window.StartWorker([this, &window, procedure] {
    {
      WorkerProcedureHost host(window, windowHost_);
      ProcedureContext context{m_shared, host, ports_.discovery, ports_.records};
      procedure(context);
    }
    // This call may close the window and destroy this object: nothing may follow it.
    window.RunOnWindowThread([this] { OnWorkerEnded(); });
  });
  if (!started)
    --workersRunning_;
  return started;
}

void CKQ4806FwUpdateToolDlg::OnWorkerEnded() {
  --workersRunning_;
  if (closePending_ && workersRunning_ == 0)
    ports_.window.EndDialog(kDialogResultCancel);
}

}  // namespace kq
