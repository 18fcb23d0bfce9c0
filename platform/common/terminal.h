#pragma once

#include <cstdio>

namespace kq {

// Whether the stream is a terminal a person watches (not a pipe or a file).
bool IsTerminal(std::FILE* stream);
// Lets the terminal behind the stream understand the escape sequences that move the cursor
// (Windows consoles do only when asked); false when it cannot.
bool EnableCursorMoves(std::FILE* stream);

}  // namespace kq
