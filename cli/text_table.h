#pragma once

#include <string>
#include <vector>

namespace kq::cli {

// Rows of cells as lines of aligned columns, two spaces apart, without trailing spaces; a cell's
// width is the columns it takes in a terminal (a Japanese or Chinese character takes two).
std::vector<std::string> AlignedLines(const std::vector<std::vector<std::string>>& rows);

}  // namespace kq::cli
