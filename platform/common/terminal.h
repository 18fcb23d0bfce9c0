#pragma once

#include <cstdio>
#include <string>

namespace kq {

// Whether the stream is a terminal a person watches (not a pipe or a file).
bool IsTerminal(std::FILE* stream);
// Lets the terminal behind the stream understand the escape sequences that move the cursor
// (Windows consoles do only when asked); false when it cannot.
bool EnableCursorMoves(std::FILE* stream);
// How many columns the terminal behind the stream has now (it may be resized at any time); 0
// when the stream is no terminal or the terminal does not say.
int TerminalColumns(std::FILE* stream);

// The language of the system's user interface as a locale name ("ja_JP", "zh_TW", "en_US"), for
// systems where the environment does not name one (Windows); empty where the environment is
// the place to look (Linux).
std::string UserInterfaceLocale();

}  // namespace kq
