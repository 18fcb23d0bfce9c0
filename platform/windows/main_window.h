#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_dlg.h"
#include "app/window_host.h"
#include "platform/windows/device_notifications.h"
#include "platform/windows/win32_api.h"
#include "ports/window_system.h"

namespace kq {

// The private message by which another thread has the window's thread run a call: lParam points to
// the std::function, which lives on the sender's stack while SendMessageW waits.
inline constexpr UINT kRunOnWindowThreadMessage = WM_APP + 1;
// A device change posted from another thread (wParam: the DeviceChange). WM_DEVICECHANGE itself
// cannot be posted with an arrival or removal code: the system only sends it.
inline constexpr UINT kPostedDeviceChangeMessage = WM_APP + 2;

// The main window as a real Win32 dialog from template 102: its events go to the handlers of
// CKQ4806FwUpdateToolDlg, and the logic's calls become Win32 calls on the dialog and its controls.
class Win32MainWindow final : public WindowHost {
 public:
  // Templates, icon and strings come from `instance` (null: the program).
  explicit Win32MainWindow(HINSTANCE instance = nullptr);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates the dialog, lets the logic initialise it, and handles its messages until the modal
  // run ends. The calling thread becomes the window's thread.
  int RunModal(CKQ4806FwUpdateToolDlg& dialog);

  // From any thread: delivers a device arrival or removal to the window as the system would.
  // Nothing happens when the window does not exist.
  void PostDeviceChange(DeviceChange change);

  // The dialog while it exists, else null.
  HWND Handle() const { return window_.load(); }

  // --- DialogWindow ---
  void SetCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EndDialog(int result) override;
  // --- WindowSystem ---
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
  bool OnWindowThread() const override { return GetCurrentThreadId() == windowThread_.load(); }
  void SendToWindowThread(std::function<void()>& call) override;
  void ShowMessageBoxNow(std::string_view text, std::string_view caption,
                         MessageBoxIcon icon) override;
  bool AskYesNoNow(std::string_view text, std::string_view caption) override;
  IconGeometry MinimisedIconGeometry() const override;
  void PaintIconAt(IconHandle icon, IconOrigin origin) override;

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnCommand(WPARAM wParam);
  // Sets the result that a dialog procedure returns for messages whose result is not its own
  // return value.
  INT_PTR Result(LRESULT result);
  HWND Control(int control) const { return GetDlgItem(Handle(), control); }

  HINSTANCE instance_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> windowThread_{0};
  CKQ4806FwUpdateToolDlg* dialog_ = nullptr;
  DeviceNotificationRegistration notifications_;
};

}  // namespace kq
