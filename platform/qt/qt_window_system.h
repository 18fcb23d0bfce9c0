#pragma once

#include <QIcon>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "app/window_host.h"
#include "platform/qt/qt_main_dialog.h"
#include "ports/window_system.h"
#include "res/string_table.h"

class QMenu;

namespace kq {

// The main window's window system on Qt Widgets. The thread that constructs it is the window's
// thread and must run Qt's event loop (the application's main thread).
//
// Calls a worker makes through RunOnWindowThread are carried out as blocking queued calls: the
// window's thread runs them from its event loop while the worker waits. Message boxes are modal
// QMessageBoxes owned by the window. Timers are Qt timers keyed by the logic's timer ids; like
// the platform's window timers they repeat until the logic cancels them.
//
// Every text reaches the user in the interface language: the texts the logic and the procedures
// write (buttons, menu, boxes, messages) are shown in this host's own words where it has them
// (platform/qt/window_texts.h).
class QtWindowSystem final : public WindowHost {
 public:
  explicit QtWindowSystem(LanguageId language);
  ~QtWindowSystem() override;
  QtWindowSystem(const QtWindowSystem&) = delete;
  QtWindowSystem& operator=(const QtWindowSystem&) = delete;

  // --- the host's side, on the window's thread ---

  // Connects the window's events to the logic's handlers, runs OnInitDialog and shows the window
  // unless OnInitDialog ended it. False when the window has ended.
  bool Open(CKQ4806FwUpdateToolDlg& logic);
  // Opens the window and runs it modally until it ends; returns its result. The logic hears no
  // more events afterwards.
  int Run(CKQ4806FwUpdateToolDlg& logic);
  // The result the window ended with; nothing while it runs.
  std::optional<int> Result() const { return result_; }

  // A device arrived or is gone.
  void DeliverDeviceChange(DeviceChange change);
  // Queues the call to the window's thread and returns at once; callable from any thread, also
  // while the caller holds locks that the window's thread may want.
  void Post(std::function<void()> call);

  // When no reader was found although readers may be attached, the reason (e.g. no rights to
  // open them) replaces the request to connect one in the status field. Nothing: no such reason.
  void SetNoReaderExplanation(std::function<std::optional<std::string>()> explain) {
    explainNoReader_ = std::move(explain);
  }

  QtMainDialog& Dialog() { return *dialog_; }
  QWidget* Control(int controlId) const { return dialog_->Control(controlId); }
  QMenu& SystemMenu() { return dialog_->SystemMenu(); }
  bool TimerArmed(uint32_t timerId) const;
  std::optional<uint32_t> TimerPeriod(uint32_t timerId) const;
  // Delivers an armed timer's event now rather than when its period is over (tests); the timer
  // stays armed, as it would after firing.
  void FireTimer(uint32_t timerId);

  // --- WindowSystem ---
  void SetCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EndDialog(int result) override;
  void ShowControl(int control, bool show) override;
  void EnableControl(int control, bool enable) override;
  void FocusControl(int control) override;
  void SetProgressRange(int control, int low, int high) override;
  void SetProgressPosition(int control, int position) override;
  void SetTimer(uint32_t timerId, uint32_t periodMs) override;
  void KillTimer(uint32_t timerId) override;
  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(uint32_t commandId, std::string_view text) override;
  IconHandle LoadIconResource(int resourceId) override;
  void SetWindowIcon(IconHandle icon) override;
  bool IsMinimized() const override;
  std::optional<std::string> LoadString(MessageId id) override;
  int RunModalDialog(int templateId, DialogLogic& logic) override;

 private:
  // --- WindowHost ---
  bool OnWindowThread() const override;
  void SendToWindowThread(std::function<void()>& call) override;
  void ShowMessageBoxNow(std::string_view text, std::string_view caption,
                         MessageBoxIcon icon) override;
  bool AskYesNoNow(std::string_view text, std::string_view caption) override;
  IconGeometry MinimisedIconGeometry() const override;
  void PaintIconAt(IconHandle icon, IconOrigin origin) override;

  void RequireWindowThread() const;
  // A message box's title in the interface language.
  QString BoxTitle(std::string_view caption) const;
  // Connects the handlers and runs OnInitDialog; false when the window ended during it.
  bool Initialise(CKQ4806FwUpdateToolDlg& logic);
  // The logic while the window runs; null once it has ended.
  CKQ4806FwUpdateToolDlg* ActiveLogic() const;
  void OnTimerEvent(uint32_t timerId);
  const QIcon* Icon(IconHandle handle) const;

  LanguageId language_;
  std::unique_ptr<QtMainDialog> dialog_;
  CKQ4806FwUpdateToolDlg* logic_ = nullptr;  // while the window runs
  bool opened_ = false;
  std::optional<int> result_;
  std::map<uint32_t, std::unique_ptr<QTimer>> timers_;
  std::vector<QIcon> icons_;  // handle i + 1 is icons_[i]
  std::function<std::optional<std::string>()> explainNoReader_;
};

}  // namespace kq
