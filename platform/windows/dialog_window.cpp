#include "platform/windows/dialog_window.h"

#include "platform/windows/wide_text.h"

namespace kq {
namespace {

INT_PTR CALLBACK LogicDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      Win32DialogWindow window(dialog);
      return reinterpret_cast<DialogLogic*>(lParam)->OnInitDialog(window) != 0 ? TRUE : FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void SetWindowTextUtf8(HWND window, std::string_view text) {
  SetWindowTextW(window, WideFromUtf8(text).c_str());
}

void Win32DialogWindow::SetCaption(std::string_view text) {
  SetWindowTextUtf8(dialog_, text);
}

void Win32DialogWindow::SetControlText(int control, std::string_view text) {
  SetWindowTextUtf8(GetDlgItem(dialog_, control), text);
}

void Win32DialogWindow::EndDialog(int result) {
  ::EndDialog(dialog_, result);
}

int RunLogicDialog(HINSTANCE instance, HWND owner, int templateId, DialogLogic& logic) {
  return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner,
                                          &LogicDialogProc, reinterpret_cast<LPARAM>(&logic)));
}

}  // namespace kq
