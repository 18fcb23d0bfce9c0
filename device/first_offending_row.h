#pragma once

#include <cstddef>

namespace kq {

// Compile-time checks over a table state that no row breaks a rule by asserting that the first
// row breaking it is one past the last row:
//
//   static_assert(OffendingRow<FirstRowBreaking(kRows, Rule)>::index == kRows.size(), "...");
//
// When a row does break the rule, the compiler's message names it: GCC notes "the comparison
// reduces to '(ROW == COUNT)'" with the offending row's index first, Clang shows
// "OffendingRow<ROW>". A plain true-or-false check would only say that some row among them all
// is wrong.
template <std::size_t Index>
struct OffendingRow {
  static constexpr std::size_t index = Index;
};

// The first index below count for which obeys(index) is false; count when there is none.
template <typename Rule>
constexpr std::size_t FirstIndexBreaking(std::size_t count, Rule obeys) {
  for (std::size_t index = 0; index < count; ++index) {
    if (!obeys(index))
      return index;
  }
  return count;
}

// The first row of the table for which obeys(row) is false; the table's size when there is none.
template <typename Table, typename Rule>
constexpr std::size_t FirstRowBreaking(const Table& table, Rule obeys) {
  return FirstIndexBreaking(table.size(), [&](std::size_t index) { return obeys(table[index]); });
}

}  // namespace kq
