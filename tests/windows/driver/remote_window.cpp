#include "remote_window.h"

#include <chrono>
#include <thread>

#include "platform/windows/wide_text.h"

namespace kq::driver {

std::string TextOf(HWND window) {
  // GetWindowTextW does not ask the controls of another process for their text.
  wchar_t text[2048] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                      &ignored);
  text[2047] = L'\0';
  return Utf8FromWide(text);
}

std::string ControlTextOf(HWND dialog, int control) {
  return TextOf(GetDlgItem(dialog, control));
}

bool ControlShown(HWND dialog, int control) {
  HWND window = GetDlgItem(dialog, control);
  return window != nullptr && IsWindowVisible(window);
}

HWND FindProcessWindow(DWORD processId, const std::string& prefix) {
  struct Search {
    DWORD processId;
    const std::string& prefix;
    HWND found;
  } search{processId, prefix, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search->processId && IsWindowVisible(window) &&
            TextOf(window).rfind(search->prefix, 0) == 0) {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindOwnedWindow(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool WaitFor(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kq::driver
