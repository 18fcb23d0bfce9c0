#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/windows/win32_api.h"

namespace kq {

// Asks for a path through a GetModuleFileNameW-like call, growing the buffer until the path fits:
// the call fills at most `size` characters and returns how many it wrote, `size` when the path
// was cut short, 0 on failure. Nothing on failure or when the path exceeds the longest path the
// system allows.
std::optional<std::wstring> ReadGrowingPath(const std::function<DWORD(wchar_t*, DWORD)>& read);

// The full path of the module's file (null: the program), however long.
std::optional<std::wstring> ModuleFileName(HMODULE module);

// The module's file name without its folder and extension, e.g. "TVR-KD27QX FW Update Tool".
std::wstring ModuleBaseName(HMODULE module);

}  // namespace kq
