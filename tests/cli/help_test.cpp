#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/display_width.h"

namespace kq::cli {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

struct HelpCase {
  const char* name;
  Language language;
  std::vector<std::string> words;
  const char* heading;      // the options' heading, in the language
  const char* description;  // the start of one option's description
};

class Help : public ::testing::TestWithParam<HelpCase> {};

// The help speaks the person's language and keeps its columns: every description starts in the
// same column, counted in terminal columns (a Japanese character takes two, in three bytes),
// and no line passes 80 columns.
TEST_P(Help, SpeaksTheLanguageInColumns) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words, GetParam().language);
  ASSERT_FALSE(parsed.run);
  EXPECT_NE(parsed.text.find(std::string(GetParam().heading) + ":\n"), std::string::npos)
      << parsed.text;
  bool described = false;
  for (const std::string& line : LinesOf(parsed.text)) {
    EXPECT_LE(DisplayWidth(line), 80) << line;
    if (line.rfind("  ", 0) != 0 || line.size() <= 30)
      continue;
    // "  --name VALUE      description", or a description's further line.
    const std::string_view margin = FittingStart(line, 30);
    EXPECT_EQ(DisplayWidth(margin), 30) << line;
    EXPECT_EQ(margin.back(), ' ') << line;
    EXPECT_NE(line[margin.size()], ' ') << line;
    described |= line.find(GetParam().description) != std::string::npos;
  }
  EXPECT_TRUE(described) << parsed.text;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, Help,
    ::testing::Values(
        HelpCase{"English", Language::kEnglish, {"--help"}, "Options", "the reader with this"},
        HelpCase{"Japanese", Language::kJapanese, {"--help"}, "オプション", "このシリアル番号"},
        HelpCase{"Chinese", Language::kChineseTraditional, {"--help"}, "選項", "具有此序號"},
        // A command's help: its own options, the required file under its heading.
        HelpCase{"JapaneseRestore",
                 Language::kJapanese,
                 {"restore", "--help"},
                 "引数",
                 "書き込むイメージ"},
        HelpCase{"ChineseReport",
                 Language::kChineseTraditional,
                 {"report", "--help"},
                 "選項",
                 "FILE 已存在時"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kq::cli
