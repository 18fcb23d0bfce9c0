#include "platform/windows/main_window.h"

#include <commctrl.h>

#include "app/window_ids.h"
#include "platform/windows/dialog_window.h"
#include "platform/windows/interface_class_guids.h"
#include "platform/windows/module_file_name.h"
#include "platform/windows/module_resources.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

constexpr int kUpdateButton = static_cast<int>(ControlId::kUpdate);

}  // namespace

Win32MainWindow::Win32MainWindow(HINSTANCE instance)
    : instance_(instance != nullptr ? instance : GetModuleHandleW(nullptr)) {}

Win32MainWindow::~Win32MainWindow() = default;

int Win32MainWindow::RunModal(CKQ4806FwUpdateToolDlg& dialog) {
  dialog_ = &dialog;
  windowThread_.store(GetCurrentThreadId());
  const INT_PTR result =
      DialogBoxParamW(instance_, MAKEINTRESOURCEW(kMainDialogTemplate), nullptr,
                      &Win32MainWindow::DialogProc, reinterpret_cast<LPARAM>(this));
  dialog_ = nullptr;
  return static_cast<int>(result);
}

void Win32MainWindow::PostDeviceChange(DeviceChange change) {
  if (HWND window = Handle())
    PostMessageW(window, kPostedDeviceChangeMessage, static_cast<WPARAM>(change), 0);
}

INT_PTR CALLBACK Win32MainWindow::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<Win32MainWindow*>(lParam)->window_.store(dialog);
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr || self->dialog_ == nullptr)
    return FALSE;
  return self->HandleMessage(message, wParam, lParam);
}

INT_PTR Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      notifications_.Start(Handle(), kUsbDeviceInterfaceClass);
      return dialog_->OnInitDialog() != 0 ? TRUE : FALSE;
    case kRunOnWindowThreadMessage:
      (*reinterpret_cast<std::function<void()>*>(lParam))();
      return Result(0);
    case WM_COMMAND:
      return OnCommand(wParam);
    case WM_SYSCOMMAND:
      return dialog_->OnSysCommand(static_cast<uint32_t>(wParam), lParam) ? TRUE : FALSE;
    case WM_PAINT:
      return dialog_->OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      return static_cast<INT_PTR>(dialog_->OnQueryDragIcon());
    case WM_DEVICECHANGE:
      if (const auto change = DeviceChangeOfEvent(static_cast<uint32_t>(wParam)))
        dialog_->OnDeviceChange(*change);
      return Result(TRUE);  // the window never refuses a removal request
    case kPostedDeviceChangeMessage:
      dialog_->OnDeviceChange(static_cast<DeviceChange>(wParam));
      return Result(0);
    case WM_TIMER:
      dialog_->OnTimer(static_cast<uint32_t>(wParam));
      return FALSE;  // and on to the default processing
    case WM_DESTROY:
      notifications_.Stop();
      window_.store(nullptr);
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR Win32MainWindow::OnCommand(WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case kUpdateButton:
      if (HIWORD(wParam) == BN_CLICKED)
        dialog_->OnUpdate();
      return TRUE;
    case IDCANCEL:
    // Enter with no button focused: a dialog ends with IDOK there. It takes the same road as
    // Exit, so that the window is never closed under a running procedure.
    case IDOK:
      dialog_->OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR Win32MainWindow::Result(LRESULT result) {
  SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, result);
  return TRUE;
}

void Win32MainWindow::SetCaption(std::string_view text) {
  SetWindowTextUtf8(Handle(), text);
}

void Win32MainWindow::SetControlText(int control, std::string_view text) {
  SetWindowTextUtf8(Control(control), text);
}

void Win32MainWindow::EndDialog(int result) {
  ::EndDialog(Handle(), result);
}

void Win32MainWindow::ShowMessageBoxNow(std::string_view text, std::string_view caption,
                                        MessageBoxIcon icon) {
  // Without a caption of its own, a box shows the program's name.
  const std::wstring wideCaption =
      caption.empty() ? ModuleBaseName(instance_) : WideFromUtf8(caption);
  UINT style = MB_OK;
  if (icon == MessageBoxIcon::kError)
    style |= MB_ICONERROR;
  MessageBoxW(Handle(), WideFromUtf8(text).c_str(), wideCaption.c_str(), style);
}

bool Win32MainWindow::AskYesNoNow(std::string_view text, std::string_view caption) {
  const std::wstring wideCaption =
      caption.empty() ? ModuleBaseName(instance_) : WideFromUtf8(caption);
  // Taking another reader's identity is never the default: No is the default button.
  const int answer = MessageBoxW(Handle(), WideFromUtf8(text).c_str(), wideCaption.c_str(),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  return answer == IDYES;
}

void Win32MainWindow::ShowControl(int control, bool show) {
  ShowWindow(Control(control), show ? SW_SHOW : SW_HIDE);
}

void Win32MainWindow::EnableControl(int control, bool enable) {
  EnableWindow(Control(control), enable ? TRUE : FALSE);
}

void Win32MainWindow::FocusControl(int control) {
  // The dialog's own way of moving the focus, which also moves the default-button frame.
  SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(control)), TRUE);
}

void Win32MainWindow::SetProgressRange(int control, int low, int high) {
  SendMessageW(Control(control), PBM_SETRANGE32, static_cast<WPARAM>(low),
               static_cast<LPARAM>(high));
}

void Win32MainWindow::SetProgressPosition(int control, int position) {
  SendMessageW(Control(control), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32MainWindow::SetTimer(uint32_t timerId, uint32_t periodMs) {
  ::SetTimer(Handle(), timerId, periodMs, nullptr);
}

void Win32MainWindow::KillTimer(uint32_t timerId) {
  ::KillTimer(Handle(), timerId);
}

void Win32MainWindow::AppendSystemMenuSeparator() {
  if (HMENU menu = GetSystemMenu(Handle(), FALSE))
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

void Win32MainWindow::AppendSystemMenuItem(uint32_t commandId, std::string_view text) {
  if (HMENU menu = GetSystemMenu(Handle(), FALSE))
    AppendMenuW(menu, MF_STRING, commandId, WideFromUtf8(text).c_str());
}

IconHandle Win32MainWindow::LoadIconResource(int resourceId) {
  return reinterpret_cast<IconHandle>(LoadIconW(instance_, MAKEINTRESOURCEW(resourceId)));
}

void Win32MainWindow::SetWindowIcon(IconHandle icon) {
  const auto handle = static_cast<LPARAM>(icon);
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, handle);
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, handle);
}

bool Win32MainWindow::IsMinimized() const {
  return IsIconic(Handle()) != FALSE;
}

WindowHost::IconGeometry Win32MainWindow::MinimisedIconGeometry() const {
  RECT client{};
  GetClientRect(Handle(), &client);
  return {client.right - client.left, client.bottom - client.top, GetSystemMetrics(SM_CXICON),
          GetSystemMetrics(SM_CYICON)};
}

void Win32MainWindow::PaintIconAt(IconHandle icon, IconOrigin origin) {
  HWND window = Handle();
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  DrawIcon(dc, origin.x, origin.y, reinterpret_cast<HICON>(icon));
  EndPaint(window, &paint);
}

std::optional<std::string> Win32MainWindow::LoadString(MessageId id) {
  return LoadModuleString(instance_, id);
}

int Win32MainWindow::RunModalDialog(int templateId, DialogLogic& logic) {
  return RunLogicDialog(instance_, Handle(), templateId, logic);
}

void Win32MainWindow::SendToWindowThread(std::function<void()>& call) {
  // SendMessageW returns when the window's thread has run the call; that thread handles sent
  // messages in every message loop it runs, a message box's included.
  SendMessageW(Handle(), kRunOnWindowThreadMessage, 0, reinterpret_cast<LPARAM>(&call));
}

}  // namespace kq
