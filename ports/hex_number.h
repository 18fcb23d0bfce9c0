#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kq {

// One to four hex digits, either case, as USB vendor and product ids are written ("05e3",
// "VID_05E3"); nothing for anything else.
template <typename Char>
constexpr std::optional<uint16_t> ParseHex16(std::basic_string_view<Char> text) {
  if (text.empty() || text.size() > 4)
    return std::nullopt;
  uint16_t value = 0;
  for (const Char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return std::nullopt;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

}  // namespace kq
