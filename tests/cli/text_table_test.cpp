#include "cli/text_table.h"

#include <gtest/gtest.h>

namespace kq::cli {
namespace {

// Columns line up in a terminal whatever the language: a cell is as wide as the columns it takes.
TEST(TextTable, AlignsByTheColumnsCellsTake) {
  const std::vector<std::string> lines =
      AlignedLines({{"讀卡機", "結果"}, {"reader 0", "已更新"}, {"r1", "失敗"}});
  const std::vector<std::string> expected = {"讀卡機    結果", "reader 0  已更新",
                                             "r1        失敗"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kq::cli
