#pragma once

#include <string>
#include <vector>

namespace kq::cli {

// Rows of cells as lines of aligned columns, two spaces apart, without trailing spaces; cells
// are measured in terminal columns (a Japanese or Chinese character takes two).
std::vector<std::string> AlignedLines(const std::vector<std::vector<std::string>>& rows);

}  // namespace kq::cli
