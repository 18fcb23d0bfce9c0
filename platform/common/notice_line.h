#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace kq {

// The progress drawn in place on a terminal, as far as a notice printed between two of its
// redraws must know it: how many lines it takes (the cursor at the end of the last one; 0 when
// none is on the screen) and the terminal's width at the last redraw (0: unknown).
struct LiveProgress {
  std::atomic<int> lines{0};
  std::atomic<int> columns{0};
};

// Where a stop request's notice goes on a terminal that shows progress drawn in place: the lines
// of progress are cleared first, so that the notice starts on a line of its own and no redraw
// goes back over it (it sets the count of lines to 0, which tells the next redraw to start afresh
// below the notice); the notice is broken into lines of the terminal's width between words, or
// between wide characters, as the terminal would not. Used by a signal handler: lock-free
// atomics only, no allocation.
class NoticeLine {
 public:
  void Share(LiveProgress* progress) { progress_.store(progress); }

  // Writes the text (through `write`, which must be async-signal-safe) at the start of a line of
  // its own: the progress lines are cleared first, and line ends before the text are left out.
  // The parts as one notice, broken into lines as a whole (cut to 1 KiB).
  template <typename Write>
  void Say(std::initializer_list<std::string_view> parts, Write write) {
    std::array<char, 1024> joined;
    std::size_t length = 0;
    for (const std::string_view part : parts) {
      for (std::size_t i = 0; i < part.size() && length < joined.size(); ++i)
        joined[length++] = part[i];
    }
    Say(std::string_view(joined.data(), length), write);
  }

  template <typename Write>
  void Say(std::string_view text, Write write) {
    LiveProgress* progress = progress_.load();
    const int columns = progress != nullptr ? progress->columns.load() : 0;
    ClearLiveLines(progress, write);
    while (!text.empty() && text.front() == '\n')
      text.remove_prefix(1);
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      WriteWrapped(text.substr(0, end), columns - 1, write);
      if (end == std::string_view::npos)
        break;
      write("\n");
      text.remove_prefix(end + 1);
    }
  }

 private:
  static_assert(std::atomic<LiveProgress*>::is_always_lock_free);
  static_assert(std::atomic<int>::is_always_lock_free);

  // The columns a UTF-8 character takes, from its first byte: characters from U+3000 on (kana,
  // CJK, hangul, fullwidth forms) take two; a line broken by this guess is at worst a little
  // short.
  static int WidthOf(unsigned char lead) { return lead >= 0xE3 && lead != 0xEF ? 2 : 1; }
  static std::size_t LengthOf(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }

  template <typename Write>
  static void ClearLiveLines(LiveProgress* progress, Write write) {
    const int lines = progress != nullptr ? progress->lines.exchange(0) : 0;
    if (lines <= 0)
      return;
    write("\r");
    if (lines > 1) {
      // "ESC [ n A": up n lines, to the first line of the progress.
      char up[16] = "\x1b[";
      std::size_t length = 2;
      char digits[12];
      std::size_t count = 0;
      for (int n = lines - 1; n > 0 && count < sizeof digits; n /= 10)
        digits[count++] = static_cast<char>('0' + n % 10);
      while (count > 0)
        up[length++] = digits[--count];
      up[length++] = 'A';
      write(std::string_view(up, length));
    }
    write("\x1b[J");  // clears from there to the end of the screen
  }

  // One line of the text in lines of at most `room` columns (no limit when `room` < 1).
  template <typename Write>
  static void WriteWrapped(std::string_view line, int room, Write write) {
    while (room > 0) {
      int width = 0;
      std::size_t at = 0;
      std::size_t cut = 0;   // where the line may end last, within the room
      std::size_t skip = 0;  // the space dropped there
      bool previousWide = false;
      while (at < line.size()) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const int w = WidthOf(lead);
        if (width + w > room)
          break;
        if (lead == ' ') {
          cut = at;
          skip = 1;
        } else if (previousWide && w == 2) {
          cut = at;
          skip = 0;
        }
        previousWide = w == 2;
        width += w;
        at += LengthOf(lead);
      }
      if (at >= line.size())
        break;
      if (line[at] == ' ') {
        cut = at;
        skip = 1;
      } else if (previousWide && WidthOf(static_cast<unsigned char>(line[at])) == 2) {
        cut = at;
        skip = 0;
      } else if (cut == 0) {  // no place to break: cut where the room ends, after one character
        cut = at > 0 ? at : LengthOf(static_cast<unsigned char>(line[0]));
        skip = 0;
      }
      write(line.substr(0, cut));
      write("\n");
      line.remove_prefix(cut + skip);
    }
    write(line);
  }

  std::atomic<LiveProgress*> progress_{nullptr};
};

}  // namespace kq
