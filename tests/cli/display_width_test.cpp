#include "cli/display_width.h"

#include <gtest/gtest.h>

namespace kq::cli {
namespace {

TEST(DisplayWidth, CountsColumnsNotBytes) {
  struct Case {
    const char* text;
    int columns;
  };
  const Case cases[] = {
      {"", 0},
      {"erasing", 7},
      {"消去しています", 14},
      {"正在讀取 FW1", 12},
      {"e\xCC\x81", 1},  // e and a combining acute accent
      {"\xFF\xFE"
       "a",
       3},              // bytes that are no UTF-8: one column each
      {"\xE6\xB6", 2},  // a sequence cut short
      {"ｱ", 1},         // halfwidth katakana
      {"Ａ", 2},        // fullwidth Latin
  };
  for (const Case& c : cases)
    EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.text;
}

TEST(DisplayWidth, ShortensBetweenCharacters) {
  EXPECT_EQ(Shortened("reading the configuration", 25), "reading the configuration");
  EXPECT_EQ(Shortened("reading the configuration", 12), "reading t...");
  // A wide character is never cut in half: 9 columns hold three of them and the dots.
  EXPECT_EQ(Shortened("設定を読み込んでいます", 9), "設定を...");
  EXPECT_EQ(Shortened("設定を読み込んでいます", 10), "設定を...");
  EXPECT_EQ(Shortened("abc", 2), "ab");
  EXPECT_EQ(FittingStart("正在驗證", 5), "正在");
}

struct WrapCase {
  const char* name;
  const char* text;
  int columns;
  std::vector<std::string> lines;
};

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, BreaksWhereALineMayEnd) {
  const std::vector<std::string> lines = WrappedLines(GetParam().text, GetParam().columns);
  EXPECT_EQ(lines, GetParam().lines);
  for (const std::string& line : lines) {
    if (GetParam().columns > 0) {
      EXPECT_LE(DisplayWidth(line), GetParam().columns) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wrapping,
    ::testing::Values(WrapCase{"FitsAsItIs", "Update reader 0?", 20, {"Update reader 0?"}},
                      WrapCase{"AtSpaces",
                               "Update reader 0 from FW1 a to FW1 b? Keep it plugged in.",
                               20,
                               {"Update reader 0 from", "FW1 a to FW1 b? Keep", "it plugged in."}},
                      WrapCase{"AWordLongerThanALine",
                               "serial QUINTRELMP000000042 ok",
                               10,
                               {"serial", "QUINTRELMP", "000000042", "ok"}},
                      // Japanese breaks between characters, never before a closing mark.
                      WrapCase{"Japanese",
                               "終わるまでリーダーを抜かないでください。",
                               18,
                               {"終わるまでリーダー", "を抜かないでくださ", "い。"}},
                      // The long-vowel mark and a small kana stay with the syllable before.
                      WrapCase{
                          "JapaneseLongVowel", "リーダーを接続", 6, {"リー", "ダーを", "接続"}},
                      WrapCase{"JapaneseSmallKana", "あきゃく", 4, {"あ", "きゃ", "く"}},
                      WrapCase{"ChineseAfterLatin",
                               "要將 reader 0 更新為 FW2 嗎?更新結束前請勿拔除讀卡機。",
                               24,
                               {"要將 reader 0 更新為 FW2", "嗎?更新結束前請勿拔除讀", "卡機。"}},
                      WrapCase{"NoWidth", "one line however long", 0, {"one line however long"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kq::cli
