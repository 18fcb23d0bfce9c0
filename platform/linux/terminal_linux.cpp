/*
 * Answers terminal questions about a stdio stream through its file descriptor: whether it is a
 * terminal, and its width from the window-size ioctl.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/common/terminal.h"

namespace kq {

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

bool EnableCursorMoves(std::FILE* stream) {
  return IsTerminal(stream);
}

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  // A failing ioctl, as for a stream that is no terminal, gives 0 columns.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
    return 0;
  return size.ws_col;
}

std::string UserInterfaceLocale() {
  return {};
}

}  // namespace kq
