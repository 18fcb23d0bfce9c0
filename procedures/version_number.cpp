/*
 * Reads the leading decimal number of a text as an int64_t: white space and one sign are skipped,
 * digits accumulate as a negative value, and overflow saturates.
 */
#include "procedures/version_number.h"

#include <limits>

namespace kq {
namespace {

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int64_t ParseVersionNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';

  // Accumulate toward the negative end, which holds one more value than the positive one.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    // Rearranges value * 10 - digit < kMin so that the test itself cannot overflow.
    if (value < (kMin + digit) / 10) {
      overflow = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (overflow)
    return negative ? kMin : std::numeric_limits<int64_t>::max();
  if (negative)
    return value;
  // A positive "9223372036854775808" reaches kMin without overflow yet cannot be negated, so it
  // saturates to the maximum.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace kq
