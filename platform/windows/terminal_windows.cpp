#include <io.h>
#include <windows.h>

#include "platform/common/terminal.h"

namespace kq {

bool IsTerminal(std::FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

bool EnableCursorMoves(std::FILE* stream) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
    return false;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns(std::FILE* stream) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info))
    return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string UserInterfaceLocale() {
  switch (GetUserDefaultUILanguage()) {
    case MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN):
      return "ja_JP";
    case MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL):
      return "zh_TW";
    case MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_HONGKONG):
      return "zh_HK";
    default:
      return "en_US";
  }
}

}  // namespace kq
