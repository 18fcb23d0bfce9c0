#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kq::cli {

// A command line a person can paste into the shell of this platform: every word that holds more
// than plain characters is quoted, so that no word can become more than one word or a command of
// its own.
std::string ShellCommand(const std::vector<std::string>& words);
// One word, quoted where it needs to be.
std::string ShellWord(std::string_view word);
// Whether a word can stand in a pasted command on this platform at all (cmd.exe has no quoting
// that keeps '%' and '"' inert: such a word is left out of advice).
bool SafeInAdvice(std::string_view word);

// A text that came from a device (a serial number, a product string) as it may be printed:
// control characters, and bytes that are no UTF-8, as "\xNN".
std::string Printable(std::string_view text);

}  // namespace kq::cli
