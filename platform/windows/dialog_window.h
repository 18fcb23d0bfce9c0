#pragma once

#include <string_view>

#include "platform/windows/win32_api.h"
#include "ports/window_system.h"

namespace kq {

// A dialog's window as its logic changes it.
class Win32DialogWindow final : public DialogWindow {
 public:
  explicit Win32DialogWindow(HWND dialog) : dialog_(dialog) {}
  void SetCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EndDialog(int result) override;

 private:
  HWND dialog_;
};

void SetWindowTextUtf8(HWND window, std::string_view text);

// Runs the dialog of this template modally, owned by `owner`: the logic initialises it, OK and
// Cancel (Enter, Escape, the close box) end it with their own result.
int RunLogicDialog(HINSTANCE instance, HWND owner, int templateId, DialogLogic& logic);

}  // namespace kq
