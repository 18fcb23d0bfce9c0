#include "window_scenario.h"

#include "platform/windows/wide_text.h"

namespace kq::testing {
namespace {

// About a minute of turns of the thread timer; the whole road takes a few seconds.
constexpr int kMostTurns = 6000;
constexpr UINT kTurnMs = 10;

WindowScenario* current = nullptr;

}  // namespace

WindowScenario::WindowScenario(std::vector<Step> steps, std::function<HWND()> dialog)
    : steps_(std::move(steps)), dialog_(std::move(dialog)) {
  current = this;
  timer_ = SetTimer(nullptr, 0, kTurnMs, &WindowScenario::OnTick);
}

WindowScenario::~WindowScenario() {
  KillTimer(nullptr, timer_);
  current = nullptr;
}

void CALLBACK WindowScenario::OnTick(HWND, UINT, UINT_PTR, DWORD) {
  if (current != nullptr)
    current->Tick();
}

void WindowScenario::Tick() {
  // A step may open a modal loop (a message box) in which the timer comes back.
  if (running_ || Finished() || !failure_.empty())
    return;
  if (++turns_ > kMostTurns) {
    GiveUp();
    return;
  }
  running_ = true;
  while (!Finished() && steps_[next_]())
    ++next_;
  running_ = false;
}

// The texts of a window and its controls, for a failure message.
std::string DescribeWindow(HWND window) {
  std::string description = "\"" + WindowText(window) + "\"";
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    description += " [" + std::to_string(GetDlgCtrlID(child)) + "] \"" + WindowText(child) + "\"";
  }
  return description;
}

void WindowScenario::GiveUp() {
  failure_ = "step " + std::to_string(next_) + " did not come to its end";
  HWND dialog = dialog_();
  if (dialog == nullptr)
    return;
  failure_ += "; the window shows " + DescribeWindow(dialog);
  if (HWND popup = OwnedPopup(dialog))
    failure_ += "; over it " + DescribeWindow(popup);
  while (HWND popup = OwnedPopup(dialog)) {
    EndDialog(popup, IDCANCEL);  // message boxes and the About box are dialogs too
    DestroyWindow(popup);
  }
  EndDialog(dialog, IDABORT);
}

std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return Utf8FromWide(text);
}

std::string ControlText(HWND dialog, int control) {
  return WindowText(GetDlgItem(dialog, control));
}

bool ControlVisible(HWND dialog, int control) {
  return (GetWindowLongW(GetDlgItem(dialog, control), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool ControlEnabled(HWND dialog, int control) {
  return IsWindowEnabled(GetDlgItem(dialog, control)) != FALSE;
}

HWND OwnedPopup(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetWindowThreadProcessId(owner, nullptr),
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        if (window != search->owner && GetWindow(window, GW_OWNER) == search->owner &&
            IsWindowVisible(window)) {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string MessageBoxText(HWND box) {
  // A message box shows its text in a static control of this id.
  return ControlText(box, 0xFFFF);
}

}  // namespace kq::testing
