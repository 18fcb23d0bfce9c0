#include "platform/windows/module_file_name.h"

#include <algorithm>
#include <vector>

namespace kq {
namespace {

// Extended-length paths go up to 32,767 characters.
constexpr DWORD kLongestPath = 32768;
constexpr DWORD kFirstTry = MAX_PATH;

}  // namespace

std::optional<std::wstring> ReadGrowingPath(const std::function<DWORD(wchar_t*, DWORD)>& read) {
  for (DWORD size = kFirstTry;; size = std::min(size * 2, kLongestPath)) {
    std::vector<wchar_t> buffer(size);
    const DWORD written = read(buffer.data(), size);
    if (written == 0)
      return std::nullopt;
    if (written < size)
      return std::wstring(buffer.data(), written);
    // Cut short: the last character holds the terminating zero instead of the path's own.
    if (size == kLongestPath)
      return std::nullopt;
  }
}

std::optional<std::wstring> ModuleFileName(HMODULE module) {
  return ReadGrowingPath(
      [module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}

std::wstring ModuleBaseName(HMODULE module) {
  std::wstring name = ModuleFileName(module).value_or(std::wstring());
  if (const std::size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
    name.erase(0, slash + 1);
  if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
    name.erase(dot);
  return name;
}

}  // namespace kq
