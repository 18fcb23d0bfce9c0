#include "cli/shell_words.h"

#include <cstdio>

namespace kq::cli {
namespace {

constexpr std::string_view kPlainCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,@+";

bool Plain(std::string_view word) {
  return !word.empty() && word.find_first_not_of(kPlainCharacters) == std::string_view::npos;
}

std::string Escaped(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// The length of the UTF-8 sequence that starts the text, or 0 when it starts with none.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (first >= 0xC2 && first <= 0xDF)
    length = 2;
  else if (first >= 0xE0 && first <= 0xEF)
    length = 3;
  else if (first >= 0xF0 && first <= 0xF4)
    length = 4;
  if (length == 0 || text.size() < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

}  // namespace

std::string ShellWord(std::string_view word) {
  if (Plain(word))
    return std::string(word);
#ifdef _WIN32
  // cmd.exe: double quotes keep spaces and the other special characters together.
  return "\"" + std::string(word) + "\"";
#else
  // A POSIX shell takes everything between single quotes as it stands; a single quote itself
  // ends the quoting, is given escaped, and the quoting goes on.
  std::string quoted = "'";
  for (const char c : word)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

bool SafeInAdvice(std::string_view word) {
#ifdef _WIN32
  return word.find_first_of("%\"^!\r\n") == std::string_view::npos;
#else
  return word.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
#endif
}

std::string ShellCommand(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty())
      line += ' ';
    line += ShellWord(word);
  }
  return line;
}

std::string Printable(std::string_view text) {
  std::string printable;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte >= 0x20 && byte < 0x7F) {
      printable += text[0];
      text.remove_prefix(1);
      continue;
    }
    const std::size_t sequence = byte >= 0x80 ? Utf8SequenceLength(text) : 0;
    // Unicode's own controls (U+0080 to U+009F) are escaped too.
    const bool c1Control =
        sequence == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    if (sequence == 0 || c1Control) {
      printable += Escaped(byte);
      text.remove_prefix(1);
    } else {
      printable += text.substr(0, sequence);
      text.remove_prefix(sequence);
    }
  }
  return printable;
}

}  // namespace kq::cli
