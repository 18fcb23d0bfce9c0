#pragma once

#include <functional>
#include <string>

#include "platform/windows/win32_api.h"

namespace kq::driver {

// What a user sees of another program's windows, read through window messages.
std::string TextOf(HWND window);
std::string ControlTextOf(HWND dialog, int control);
bool ControlShown(HWND dialog, int control);
// A visible top-level window of the process whose caption starts with `prefix`, or null.
HWND FindProcessWindow(DWORD processId, const std::string& prefix);
// A visible window that `owner` owns (a message box), or null.
HWND FindOwnedWindow(HWND owner);

// Asks `condition` every few milliseconds until it holds or `seconds` have passed.
bool WaitFor(const std::function<bool()>& condition, double seconds);

}  // namespace kq::driver
