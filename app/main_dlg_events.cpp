#include "app/main_dlg.h"

#include <algorithm>

#include "app/window_ids.h"
#include "app/worker_procedure_host.h"
#include "image/load_program_image.h"
#include "procedures/procedure_steps.h"
#include "procedures/record_note_text.h"
#include "procedures/write_refusal.h"
#include "texts/words.h"

namespace kq {

void CKQ4806FwUpdateToolDlg::OnDeviceChange(DeviceChange /*change*/) {
  // A burst of notifications leads to one detection, 500 ms after the first; while a procedure
  // runs the notifications are its own doing (a restart) or come too late to matter.
  if (m_shared.busy.load() == 0) {
    ports_.window.SetTimer(TIMER_DETECT, kDetectDelayMs);
    m_shared.busy.exchange(1);
    busyReaderLooks_ = 0;  // a reader that returns is looked at afresh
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
  } else if (timerId == TIMER_LOOK_AGAIN) {
    ports_.window.KillTimer(TIMER_LOOK_AGAIN);
    // A detection that came meanwhile has looked already, or is about to.
    if (m_shared.busy.load() != 0 || closePending_ || workersRunning_ > 0)
      return;
    DetectDevices();
  }
}

void CKQ4806FwUpdateToolDlg::RunReport() {
  ports_.window.KillTimer(TIMER_REPORT);
  reportPending_ = false;
  ProcedureContext context{m_shared, windowHost_, ports_.discovery, ports_.records};
  ReportVersion(context);
}

void CKQ4806FwUpdateToolDlg::DetectDevices() {
  ports_.window.KillTimer(TIMER_LOOK_AGAIN);  // this detection is the look
  if (!LoadProgramImage(ports_.resources, ports_.window, m_shared.programImage,
                        m_shared.imageFw1Version, m_shared.imageFw2Version)) {
    // Nothing can be updated without the carried image: no button may stay that only fails, and
    // no text that asks for the update.
    windowHost_.OfferUpdate(false);
    status_.SetText(windowHost_.InWords() ? Text(msg::kCarriedImageUnreadable) : std::string());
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
  // The offer of the last report holds for the reader it checked; this check's report makes its
  // own. Until then no button is shown that could only refuse the click.
  windowHost_.OfferUpdate(false);
  if (!StartProcedure(CheckDeviceProc))
    m_shared.busy.exchange(0);  // the next notification tries again
}

void CKQ4806FwUpdateToolDlg::ShowNoReader() {
  windowHost_.OfferUpdate(false);
  status_.SetFacts({});
  status_.SetText(Text(msg::kConnectDevice));
}

// The Update button may still be shown from an earlier report while a detection, a check or a
// report is under way; only one procedure may use the device list and the reader at a time, and
// the report must not redraw the controls under a running update. A click on a button that no
// procedure offered (one a failed check left behind) could only end in "NG".
bool CKQ4806FwUpdateToolDlg::UpdateRefused() const {
  return !windowHost_.UpdateOffered() || closePending_ || reportPending_ || workersRunning_ > 0;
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
  // close waits for the worker's end. The window's thread goes on handling events meanwhile, and
  // the status field says that the close was heard.
  if (workersRunning_ > 0) {
    closePending_ = true;
    status_.SetClosingNotice(Text(msg::kClosesWhenSafe));
    return;
  }
  ports_.window.EndDialog(kDialogResultCancel);
}

bool CKQ4806FwUpdateToolDlg::StartProcedure(Procedure procedure) {
  WindowSystem& window = ports_.window;
  ++workersRunning_;
  const bool started = window.StartWorker([this, &window, procedure] {
    WorkerEnd end;
    end.procedure = procedure;
    {
      WorkerProcedureHost host(window, windowHost_);
      ProcedureContext context{m_shared, host, ports_.discovery, ports_.records};
      end.result = procedure(context);
      end.recoveryNotes = m_shared.recoveryNotes;
      end.journalCandidates = m_shared.journalCandidates;
      end.refusal = m_shared.refusal;
    }
    // This call may close the window and destroy this object: nothing may follow it.
    window.RunOnWindowThread([this, &end] { OnWorkerEnded(end); });
  });
  if (!started)
    --workersRunning_;
  return started;
}

void CKQ4806FwUpdateToolDlg::OnWorkerEnded(const WorkerEnd& end) {
  --workersRunning_;
  if (closePending_ && workersRunning_ == 0) {
    status_.EndStep();
    status_.SetClosingNotice({});
    ports_.window.EndDialog(kDialogResultCancel);
    return;
  }
  if (end.procedure == CheckDeviceProc)
    AfterCheck(end);
  // "NG" alone does not say that the update wrote nothing: the gate's refusal, or the records'
  // notes (no journal or backup could be kept), do.
  else if (end.procedure == UpdateFirmwareProc && end.refusal)
    status_.SetFacts(RefusalText(*end.refusal, Text(RefusalMessage(end.refusal->reason))));
  else if (end.procedure == UpdateFirmwareProc &&
           std::ranges::any_of(end.recoveryNotes, KeptTheUpdateFromWriting))
    status_.SetFacts(RecordFacts(end));
}

void CKQ4806FwUpdateToolDlg::AfterCheck(const WorkerEnd& end) {
  status_.SetFacts(RecordFacts(end));
  const ProcedureResult result = end.result;
  if (IsBusyFailure(result)) {
    // The other program lets go of the reader without a word to this one: look again by itself,
    // a bounded number of times; a restart or a replug afterwards starts a check anyway.
    const bool lookAgain = busyReaderLooks_ < kBusyReaderLooks;
    if (lookAgain) {
      ++busyReaderLooks_;
      ports_.window.SetTimer(TIMER_LOOK_AGAIN, kLookAgainDelayMs);
    }
    status_.SetText(Text(result) + "\r\n" +
                    Text(lookAgain ? msg::kLooksAgainSoon : msg::kStoppedLookingAgain));
    return;
  }
  busyReaderLooks_ = 0;
  if (!windowHost_.InWords() || result == 0 || result == msg::kJournalNotChosen)
    return;
  // The check's box has said it; the field keeps saying why nothing is offered.
  status_.SetText(
      Text(result == msg::kNewChip ? msg::kNoFirmwareOfThisProduct : msg::kCheckFailedPlugAgain));
}

// What the check found about the tool's records (journals refused or set aside, journals that
// may be the reader's), as the command-line tool prints it.
std::string CKQ4806FwUpdateToolDlg::RecordFacts(const WorkerEnd& end) {
  if (end.recoveryNotes.empty() && end.journalCandidates.empty())
    return {};
  std::string facts = Text(msg::kRecordNotesHeading);
  const std::string candidateFacts = Text(msg::kUnfinishedUpdateFacts);
  for (const JournalCandidate& c : end.journalCandidates) {
    facts +=
        "\r\n" +
        Fill(candidateFacts,
             {{"serial", c.serial}, {"model", c.model}, {"place", c.place}, {"time", c.stopped}});
  }
  for (const RecordNote& note : end.recoveryNotes)
    facts += "\r\n" + NoteText(note, Text(NoteMessage(note.kind)));
  return facts;
}

std::string CKQ4806FwUpdateToolDlg::Text(MessageId id) {
  return ports_.window.LoadString(id).value_or(std::string());
}

}  // namespace kq
