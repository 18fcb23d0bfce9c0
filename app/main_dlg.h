#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_version.h"
#include "app/status_field.h"
#include "app/window_ids.h"
#include "app/window_procedure_host.h"
#include "discovery/enumerate_devices.h"
#include "ports/device_change.h"
#include "ports/resources.h"
#include "ports/window_system.h"
#include "procedures/procedures.h"
#include "procedures/tool_state.h"

namespace kq {

inline constexpr std::string_view kCaptionPrefix = "TVR-KD27QX FW Update Tool_v.";
inline constexpr std::string_view kAboutMenuText = "&About TVR-KD27QX FW Update Tool";
// The buttons read in Japanese whatever the interface language.
inline constexpr std::string_view kUpdateButtonText = "アップデート";
inline constexpr std::string_view kExitButtonText = "終了";

// Everything the main window reaches outside itself.
struct MainWindowPorts {
  WindowSystem& window;
  const Resources& resources;  // the carried firmware image
  const ProgramVersionSource& versionSource;
  DiscoveryPorts discovery;
  // The journals of updates and the backups of readers; without them no update runs.
  UpdateRecords* records = nullptr;
};

// The logic of the main window. The host creates the window from template 102, calls OnInitDialog
// before showing it, and calls the handlers on the window's thread as the events arrive; where a
// handler returns false the host does the framework's default processing.
//
// At most one worker (device check or update) runs beside the window's thread; m_busy keeps
// detections and procedures apart. A close asked for while a worker runs is carried out when the
// worker has ended, so the window is never destroyed under a running worker and its thread never
// waits for one; meanwhile the status field says that the window closes by itself. The Update
// button is shown only while a report offers the update (never beside a running check, nor after
// a check that stopped), and a reader that another program was using is looked at again by
// itself, a bounded number of times (TIMER_LOOK_AGAIN).
class CKQ4806FwUpdateToolDlg {
 public:
  explicit CKQ4806FwUpdateToolDlg(const MainWindowPorts& ports);
  ~CKQ4806FwUpdateToolDlg();
  CKQ4806FwUpdateToolDlg(const CKQ4806FwUpdateToolDlg&) = delete;
  CKQ4806FwUpdateToolDlg& operator=(const CKQ4806FwUpdateToolDlg&) = delete;

  // Sets caption, button texts, icon and system menu, then runs the first detection. Returns 0:
  // the focus is placed later by the report and the procedures.
  int OnInitDialog();
  // True when the command was the About item (the About box has run); false: default processing.
  bool OnSysCommand(uint32_t commandId, intptr_t parameter);
  // True when the minimised window's icon was drawn; false: paint as a dialog normally does.
  bool OnPaint();
  IconHandle OnQueryDragIcon() const { return m_hIcon; }
  // A device arrived or is gone.
  void OnDeviceChange(DeviceChange change);
  // The host passes every timer event on to default processing afterwards.
  void OnTimer(uint32_t timerId);
  // The Update button.
  void OnUpdate();
  // Exit, Escape or the close command.
  void OnCancel();
  // Loads the carried image and looks for readers; starts the device check when there is one.
  void DetectDevices();

  // A host whose status field may name every step in words (the window's phases while the bar
  // moves, and why a check stopped) turns this on before OnInitDialog. Off, the status field
  // keeps the tool's written texts.
  void DescribeStepsInWords(bool on) { windowHost_.DescribeStepsInWords(on); }

  // What the window shares with the procedures, for hosts and tests that look at it while no
  // worker runs.
  const ToolState& SharedState() const { return m_shared; }
  int32_t Busy() const { return m_shared.busy.load(); }
  // Window-thread view: a worker has been started and has not reported its end yet.
  bool WorkerRunning() const { return workersRunning_ > 0; }
  bool ClosePending() const { return closePending_; }

 private:
  using Procedure = ProcedureResult (*)(ProcedureContext&);
  // How a worker's procedure ended, and what it left about the tool's records, copied on the
  // worker's side before the window's thread hears of it.
  struct WorkerEnd {
    Procedure procedure = nullptr;
    ProcedureResult result = 0;
    std::vector<RecordNote> recoveryNotes;
    std::vector<JournalCandidate> journalCandidates;
    std::optional<WriteRefusal> refusal;
  };

  void RunReport();
  bool UpdateRefused() const;
  bool StartProcedure(Procedure procedure);
  void OnWorkerEnded(const WorkerEnd& end);
  void AfterCheck(const WorkerEnd& end);
  std::string RecordFacts(const WorkerEnd& end);
  std::string Text(MessageId id);
  void ShowNoReader();

  MainWindowPorts ports_;
  IconHandle m_hIcon = kNoIcon;
  // m_devices, m_busy, m_deviceImage, m_programImage and the four version texts.
  ToolState m_shared;
  StatusField status_;
  WindowProcedureHost windowHost_;

  // Touched on the window's thread only.
  int workersRunning_ = 0;
  bool reportPending_ = false;
  bool closePending_ = false;
  // Looks at a reader that another program was using, since a check last found it free (or a
  // device notification came).
  int busyReaderLooks_ = 0;
};

}  // namespace kq
