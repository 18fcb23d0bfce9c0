#include <unistd.h>

#include "platform/common/terminal.h"

namespace kq {

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

bool EnableCursorMoves(std::FILE* stream) {
  return IsTerminal(stream);
}

std::string UserInterfaceLocale() {
  return {};
}

}  // namespace kq
