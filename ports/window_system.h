#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ports/message_box.h"
#include "ports/message_id.h"

namespace kq {

// Results of a modal dialog run, numbered as the dialog framework numbers its buttons.
inline constexpr int kDialogResultOk = 1;
inline constexpr int kDialogResultCancel = 2;

// The window of one dialog as its logic changes it. Control ids are those of the dialog's template;
// texts are UTF-8.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  virtual void SetCaption(std::string_view text) = 0;
  virtual void SetControlText(int control, std::string_view text) = 0;
  // Ends the modal run with this result once the running handler has returned. Called from
  // OnInitDialog it ends the dialog before it is ever shown.
  virtual void EndDialog(int result) = 0;
};

// The logic of a dialog that the window system runs modally from a template.
class DialogLogic {
 public:
  virtual ~DialogLogic() = default;
  // Called once the dialog's window and controls exist, before the dialog is shown.
  virtual int OnInitDialog(DialogWindow& window) = 0;
};

// An icon the window system loaded; the logic only hands it back.
using IconHandle = std::uintptr_t;
inline constexpr IconHandle kNoIcon = 0;

// What the main window's logic needs from the dialog framework. The framework delivers the
// window's events (timers, device notifications, buttons, system commands, painting) by calling
// the logic's handlers on the window's thread.
//
// Every call except RunOnWindowThread and ShowMessageBox belongs to the window's thread.
class WindowSystem : public DialogWindow, public MessageBoxHost {
 public:
  virtual void ShowControl(int control, bool show) = 0;
  virtual void EnableControl(int control, bool enable) = 0;
  virtual void FocusControl(int control) = 0;

  virtual void SetProgressRange(int control, int low, int high) = 0;
  virtual void SetProgressPosition(int control, int position) = 0;

  // One-shot use of the window's timers: the handler cancels a timer when it fires. Arming an
  // armed timer restarts its period.
  virtual void SetTimer(uint32_t timerId, uint32_t periodMs) = 0;
  virtual void KillTimer(uint32_t timerId) = 0;

  virtual void AppendSystemMenuSeparator() = 0;
  virtual void AppendSystemMenuItem(uint32_t commandId, std::string_view text) = 0;

  // Loads an icon resource at the system's icon size; kNoIcon when it cannot be loaded.
  virtual IconHandle LoadIconResource(int resourceId) = 0;
  // Sets the window's big and small icon.
  virtual void SetWindowIcon(IconHandle icon) = 0;
  virtual bool IsMinimized() const = 0;
  // Paints the minimised window: erases the icon background and draws the icon in the middle of
  // the client area (CentredIconOrigin gives the point).
  virtual void DrawCentredIcon(IconHandle icon) = 0;

  // The text of a string resource in the language the platform picks; nothing when the chosen
  // block of that language lacks the id.
  virtual std::optional<std::string> LoadString(MessageId id) = 0;

  // Runs a dialog of this program modally, owned by this window, and returns its result.
  virtual int RunModalDialog(int templateId, DialogLogic& logic) = 0;

  // Message boxes (MessageBoxHost::ShowMessageBox) are owned by this window and may be opened
  // from any thread; a box opened for a worker blocks that worker only.

  // Runs the call on the window's thread and returns when it has run; from the window's thread
  // itself the call runs at once. The window's thread keeps handling its events meanwhile (a
  // message box opened by the call runs its own loop). The worker's last call may end the modal
  // run and let the host destroy the window: once the call has run, the implementation must not
  // touch the window system again on the caller's side.
  virtual void RunOnWindowThread(std::function<void()> call) = 0;

  // Starts the work on a detached thread of its own; nothing waits for it. False when no thread
  // could be started (the work then never runs).
  virtual bool StartWorker(std::function<void()> work) = 0;
};

}  // namespace kq
