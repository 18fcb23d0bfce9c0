#include "cli/display_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kq::cli {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Characters a terminal draws over the one before them.
constexpr std::array kCombining = {
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x0E31, 0x0E31},
    Range{0x0E34, 0x0E3A}, Range{0x200B, 0x200F}, Range{0x20D0, 0x20FF}, Range{0x302A, 0x302F},
    Range{0x3099, 0x309A}, Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F}, Range{0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters: kana, CJK ideographs, hangul, fullwidth forms and
// punctuation, and the pictographs terminals draw two columns wide.
constexpr std::array kWide = {
    Range{0x1100, 0x115F},   Range{0x2E80, 0x303E},   Range{0x3041, 0x33FF},
    Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},   Range{0xA000, 0xA4CF},
    Range{0xA960, 0xA97F},   Range{0xAC00, 0xD7A3},   Range{0xF900, 0xFAFF},
    Range{0xFE10, 0xFE19},   Range{0xFE30, 0xFE6F},   Range{0xFF00, 0xFF60},
    Range{0xFFE0, 0xFFE6},   Range{0x1F300, 0x1F64F}, Range{0x1F900, 0x1F9FF},
    Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

template <std::size_t N>
bool In(const std::array<Range, N>& ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.second; });
}

// One character of the text: its code point and how many bytes it takes. A byte that starts no
// valid sequence is a character of its own.
struct Character {
  char32_t code;
  std::size_t length;
};

Character CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || at + length > text.size())
    return {lead, 1};
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return {lead, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

int WidthOf(char32_t c) {
  if (In(kCombining, c))
    return 0;
  return In(kWide, c) ? 2 : 1;
}

bool IsWide(std::string_view text, std::size_t at) {
  return WidthOf(CharacterAt(text, at).code) == 2;
}

// What a line never starts with: punctuation that closes what comes before it, and the long-vowel
// mark and the small kana that belong to the syllable before them (ー, っ, ャ...).
bool ClosesAPhrase(char32_t c) {
  constexpr std::u32string_view kClosing =
      U"\u3001\u3002\u300D\u300F\u3011\uFF01\uFF09\uFF0C\uFF1A\uFF1B\uFF1F\u30FC"
      U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E"
      U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6";
  return kClosing.find(c) != std::u32string_view::npos;
}

// Whether a line may end between the character at `at` and the next one: between two wide
// characters, unless the second closes a phrase.
bool MayBreakAfter(std::string_view text, std::size_t at) {
  const std::size_t next = at + CharacterAt(text, at).length;
  return next < text.size() && IsWide(text, at) && IsWide(text, next) &&
         !ClosesAPhrase(CharacterAt(text, next).code);
}

}  // namespace

int DisplayWidth(std::string_view text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character c = CharacterAt(text, at);
    width += WidthOf(c.code);
    at += c.length;
  }
  return width;
}

std::string_view FittingStart(std::string_view text, int columns) {
  int width = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Character c = CharacterAt(text, at);
    if (width + WidthOf(c.code) > columns)
      break;
    width += WidthOf(c.code);
    at += c.length;
  }
  return text.substr(0, at);
}

std::string Shortened(std::string_view text, int columns) {
  if (DisplayWidth(text) <= columns)
    return std::string(text);
  constexpr std::string_view kMore = "...";
  if (columns <= static_cast<int>(kMore.size()))
    return std::string(FittingStart(text, std::max(columns, 0)));
  std::string start(FittingStart(text, columns - static_cast<int>(kMore.size())));
  start.erase(start.find_last_not_of(' ') + 1);
  return start + std::string(kMore);
}

std::vector<std::string> WrappedLines(std::string_view text, int columns) {
  if (columns <= 0)
    return {std::string(text)};
  std::vector<std::string> lines;
  while (DisplayWidth(text) > columns) {
    const std::string_view fits = FittingStart(text, columns);
    // The last place in what fits where the line may end: a space, or between wide characters.
    std::size_t end = 0;
    std::size_t next = 0;
    for (std::size_t at = 0; at < fits.size();) {
      const std::size_t length = CharacterAt(fits, at).length;
      if (fits[at] == ' ') {
        end = at;
        next = at + 1;
      } else if (MayBreakAfter(text, at)) {
        end = at + length;
        next = end;
      }
      at += length;
    }
    if (text[fits.size()] == ' ') {  // the line ends at a word's end
      end = fits.size();
      next = end + 1;
    } else if (end == 0) {  // one word longer than a line
      end = std::max<std::size_t>(fits.size(), CharacterAt(text, 0).length);
      next = end;
    }
    std::string line(text.substr(0, end));
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    text.remove_prefix(next);
    while (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
  }
  if (!text.empty() || lines.empty())
    lines.emplace_back(text);
  return lines;
}

}  // namespace kq::cli
