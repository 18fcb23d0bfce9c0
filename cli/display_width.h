#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kq::cli {

// How many terminal columns UTF-8 text takes: East Asian wide and fullwidth characters take
// two, combining marks none, everything else one. Bytes that are no UTF-8 take one each.
int DisplayWidth(std::string_view text);

// The longest start of the text that takes at most `columns` columns, cut between characters.
std::string_view FittingStart(std::string_view text, int columns);

// The text in at most `columns` columns: as it is when it fits, else its start followed by "...".
std::string Shortened(std::string_view text, int columns);

// The text as lines of at most `columns` columns: broken at spaces, and between two wide
// characters (Japanese and Chinese are written without spaces); a word longer than a line is
// cut between characters. Without a width (0 or less), one line.
std::vector<std::string> WrappedLines(std::string_view text, int columns);

}  // namespace kq::cli
