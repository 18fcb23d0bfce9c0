#include "cli/cli_texts.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "cli/progress_board.h"

namespace kq::cli {
namespace {

TEST(TerminalLanguage, TheFirstLocaleVariableSetDecides) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::kEnglish},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::kJapanese},
      {nullptr, nullptr, "zh_TW.UTF-8", Language::kChineseTraditional},
      {nullptr, nullptr, "zh_HK", Language::kChineseTraditional},
      {nullptr, nullptr, "zh_CN.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "de_DE.UTF-8", Language::kEnglish},
      {"C", nullptr, "ja_JP.UTF-8", Language::kEnglish},
      {"", "ja_JP.UTF-8", "C", Language::kJapanese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

TEST(CliTexts, EveryLineAndPhaseHasWordsInEveryLanguage) {
  for (const Language language :
       {Language::kEnglish, Language::kJapanese, Language::kChineseTraditional}) {
    for (int line = 0; line <= static_cast<int>(Line::kNoReader); ++line)
      EXPECT_FALSE(Say(language, static_cast<Line>(line)).empty()) << line;
    for (int phase = 0; phase <= static_cast<int>(Phase::kRestart); ++phase)
      EXPECT_FALSE(Say(language, static_cast<Phase>(phase)).empty()) << phase;
  }
  EXPECT_EQ(Fill(Say(Language::kEnglish, Line::kConfirmUpdate),
                 {{"reader", "reader 1"}, {"from", "FW2 a"}, {"to", "FW2 b"}}),
            "Update reader 1 from FW2 a to FW2 b? Keep it plugged in until the update ends.");
}

std::string Drawn(ProgressBoard::Mode mode, const std::function<void(ProgressBoard&)>& drive) {
  std::FILE* file = std::tmpfile();
  {
    ProgressBoard board(mode, file, Language::kEnglish);
    drive(board);
  }
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

void TwoSteps(ProgressBoard& board) {
  const int row = board.AddRow("reader 0");
  board.Start(row, 80);
  board.Enter(row, Phase::kErase);
  board.MoveTo(row, 40);
  board.Enter(row, Phase::kWrite);
  board.MoveTo(row, 60);
  board.Enter(row, Phase::kWrite);  // the same phase again is no new line
  board.MoveTo(row, 80);
}

TEST(ProgressBoard, ALogGetsOneLinePerPhaseWithoutPercentages) {
  EXPECT_EQ(Drawn(ProgressBoard::Mode::kLog, TwoSteps), "reader 0: erasing\nreader 0: writing\n");
}

TEST(ProgressBoard, ATerminalGetsOneRedrawnLineWithPhaseReaderBarAndPercent) {
  const std::string text = Drawn(ProgressBoard::Mode::kLive, TwoSteps);
  EXPECT_NE(text.find("\r\x1b[Kwriting  reader 0  [" + std::string(24, '#') + "] 100%"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("erasing  reader 0  [" + std::string(12, '#')), std::string::npos);
  EXPECT_EQ(text.back(), '\n');  // closed: what follows starts on a line of its own
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(ProgressBoard, SeveralReadersAreRedrawnFromTheFirstRow) {
  const std::string text = Drawn(ProgressBoard::Mode::kLive, [](ProgressBoard& board) {
    const int first = board.AddRow("reader 0");
    const int second = board.AddRow("reader 1");
    board.Enter(first, Phase::kErase);
    board.Enter(second, Phase::kWrite);
  });
  EXPECT_NE(text.find("\r\x1b[1A\x1b[Kerasing  reader 0"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\x1b[Kwriting  reader 1"), std::string::npos) << text;
}

TEST(ProgressBoard, SilentSaysNothing) {
  EXPECT_EQ(Drawn(ProgressBoard::Mode::kSilent, TwoSteps), "");
}

}  // namespace
}  // namespace kq::cli
