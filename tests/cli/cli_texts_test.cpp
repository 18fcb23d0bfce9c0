/*
 * Tests the text layer of the command-line tool. It covers picking a language from locale
 * variables, the Words table in every language, failure wording, stop notices, reader labels,
 * column alignment, and ProgressBoard output in log, live and silent modes. ProgressBoard output
 * is captured by drawing into a temporary FILE and reading it back once the board is destroyed.
 * The completeness check walks every TextId below kTextCount and compares the {field} names each
 * translation uses with the English ones.
 */
#include "cli/cli_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "cli/failure_words.h"
#include "cli/progress_board.h"
#include "cli/reader_description.h"
#include "cli/text_table.h"

namespace kq::cli {
namespace {

// The first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty decides. So LC_ALL "C" hides
// a Japanese LANG, while an empty LC_ALL falls through to LC_MESSAGES. zh_TW, zh_HK and zh_MO give
// Traditional Chinese; zh_CN and other locales give English.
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
      {nullptr, nullptr, "zh_MO", Language::kChineseTraditional},
      {nullptr, nullptr, "zh_CN.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "de_DE.UTF-8", Language::kEnglish},
      {"C", nullptr, "ja_JP.UTF-8", Language::kEnglish},
      {"", "ja_JP.UTF-8", "C", Language::kJapanese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lang ? c.lang : "-"));
    // LanguageOfEnvironment reads variables through this callback, so each case supplies its own
    // values without touching the process environment.
    const auto lookup = [&](std::string_view name) -> const char* {
      return name == "LC_ALL" ? c.lcAll : name == "LC_MESSAGES" ? c.lcMessages : c.lang;
    };
    EXPECT_EQ(LanguageOfEnvironment(lookup), c.expected);
  }
}

TEST(CliTexts, EveryStepHasWordsInEveryLanguage) {
  for (const Language language :
       {Language::kEnglish, Language::kJapanese, Language::kChineseTraditional}) {
    // Casting 0..kRestart covers every Phase only while kRestart is the last value and the values
    // from 0 are contiguous.
    for (int phase = 0; phase <= static_cast<int>(Phase::kRestart); ++phase)
      EXPECT_FALSE(Words(language, PhaseWords(static_cast<Phase>(phase))).empty()) << phase;
  }
  // Words fills each {name} field from the pairs given.
  EXPECT_EQ(Words(Language::kEnglish, TextId::kConfirmUpdate,
                  {{"reader", "reader 1"}, {"from", "FW2 a"}, {"to", "FW2 b"}}),
            "Update reader 1 from FW2 a to FW2 b? Keep it plugged in until the update ends.");
}

// The board lives in an inner scope so that its destructor runs, and finishes its output, before
// the file is rewound and read.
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

// Start with 80 sets the total, so MoveTo 40 is half and 80 is full: 12 and 24 '#' in the bar,
// then 100%.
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

// In log mode each phase change prints one line. Entering the same phase again prints nothing, and
// no percentages appear.
TEST(ProgressBoard, ALogGetsOneLinePerPhaseWithoutPercentages) {
  EXPECT_EQ(Drawn(ProgressBoard::Mode::kLog, TwoSteps), "reader 0: erasing\nreader 0: writing\n");
}

// Live mode redraws one line with "\r\x1b[K" (return, clear line). Only the closing newline ends
// it, so the whole output holds exactly one '\n'.
TEST(ProgressBoard, ATerminalGetsOneRedrawnLineWithPhaseReaderBarAndPercent) {
  const std::string text = Drawn(ProgressBoard::Mode::kLive, TwoSteps);
  EXPECT_NE(text.find("\r\x1b[Kwriting  reader 0  [" + std::string(24, '#') + "] 100%"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("erasing  reader 0  [" + std::string(12, '#')), std::string::npos);
  EXPECT_EQ(text.back(), '\n');  // closed: what follows starts on a line of its own
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// With two rows, each redraw moves the cursor up one line (ESC[1A) to the first row, then writes
// each following row after a newline.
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

namespace kq::cli {
namespace {

// The three languages that every text and failure word must cover.
constexpr Language kLanguages[] = {Language::kEnglish, Language::kJapanese,
                                   Language::kChineseTraditional};

// Every text the tool says, by its id, as "TextId 3", "TextId 17"...
struct SaidText {
  std::string id;
  std::string_view english;
  std::string_view japanese;
  std::string_view chinese;
};

// Walks every TextId by casting 0..kTextCount-1, so ids must run contiguously from 0.
std::vector<SaidText> EveryText() {
  std::vector<SaidText> texts;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto key = static_cast<TextId>(i);
    texts.push_back({"TextId " + std::to_string(i), Words(Language::kEnglish, key),
                     Words(Language::kJapanese, key), Words(Language::kChineseTraditional, key)});
  }
  return texts;
}

// Collects the text between each '{' and the next '}'. For example, "Update {reader} from {from}"
// gives {from, reader}; a '{' with no '}' after it adds nothing.
std::set<std::string> FieldNames(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close != std::string_view::npos)
      names.insert(std::string(text.substr(open + 1, close - open - 1)));
  }
  return names;
}

// True for any byte with the top bit set, which every byte of a multibyte UTF-8 sequence has.
bool HasNonAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// Hiragana and katakana are three-byte UTF-8 sequences E3 81 80 .. E3 83 BF.
bool HasKana(std::string_view text) {
  // Only the first two bytes of a sequence are checked. The bound i + 1 < size keeps text[i + 1]
  // in range.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (lead == 0xE3 && next >= 0x81 && next <= 0x83)
      return true;
  }
  return false;
}

// Japanese and Chinese must contain non-ASCII bytes, Chinese must contain no kana, and Japanese
// must differ from English. Every translation must use exactly the English field names.
TEST(CliTexts, EveryTextIsSaidInEveryLanguageWithTheSameFields) {
  for (const SaidText& text : EveryText()) {
    SCOPED_TRACE(text.id + ": " + std::string(text.english));
    EXPECT_FALSE(text.english.empty());
    EXPECT_FALSE(text.japanese.empty());
    EXPECT_FALSE(text.chinese.empty());
    // Left in English, or the other language's text in the wrong place (as the window once
    // showed Japanese buttons in Chinese).
    EXPECT_TRUE(HasNonAscii(text.japanese));
    EXPECT_TRUE(HasNonAscii(text.chinese));
    EXPECT_FALSE(HasKana(text.chinese));
    EXPECT_NE(text.japanese, text.english);
    // A field a translation drops, or names differently, is printed as "{name}" or lost.
    EXPECT_EQ(FieldNames(text.japanese), FieldNames(text.english));
    EXPECT_EQ(FieldNames(text.chinese), FieldNames(text.english));
  }
}

// nextInEnglish is the English advice whatever the language, while the other languages' "what" and
// "next" differ from English. JournalFinishes is true for a verify failure but false for reset and
// block-read failures.
TEST(CliTexts, FailureWordsAndTheirJsonAdviceComeInTheirLanguages) {
  const FailureWords english = WordsForFailure(msg::kWriteFailed, Language::kEnglish);
  for (const Language language : kLanguages) {
    const FailureWords words = WordsForFailure(msg::kWriteFailed, language);
    EXPECT_EQ(words.nextInEnglish, english.next);
    if (language != Language::kEnglish) {
      EXPECT_NE(words.what, english.what);
      EXPECT_NE(words.next, english.next);
    }
  }
  EXPECT_TRUE(JournalFinishes(msg::kVerifyFailed));
  EXPECT_FALSE(JournalFinishes(msg::kResetFailed));
  EXPECT_FALSE(JournalFinishes(msg::kBlockReadFailed));
}

// StopTextsIn must hand back the same strings that Words gives for the three stop ids. heldBack
// begins and ends with a newline, so it stands on its own line even in the middle of other output.
TEST(CliTexts, TheStopNoticesAreTheLanguagesOwnAndStandOnTheirOwnLines) {
  for (const Language language : kLanguages) {
    const StopTexts& texts = StopTextsIn(language);
    EXPECT_EQ(texts.heldBack, Words(language, TextId::kStopHeldBack));
    EXPECT_EQ(texts.stopped, Words(language, TextId::kStopped));
    EXPECT_EQ(texts.beforeAdvice, Words(language, TextId::kStopBeforeAdvice));
    EXPECT_EQ(std::string_view(texts.heldBack).front(), '\n');
    EXPECT_EQ(std::string_view(texts.heldBack).back(), '\n');
  }
  EXPECT_STREQ(StopTextsIn(Language::kEnglish).heldBack, kStopHeldBackText);
}

// An empty serial drops the part in brackets, and the number is printed as given (2).
TEST(ReaderLabel, NamesTheReaderInTheLanguage) {
  struct Case {
    Language language;
    const char* serial;
    const char* expected;
  };
  const Case cases[] = {
      {Language::kEnglish, "KQ01", "reader 2 (serial KQ01)"},
      {Language::kEnglish, "", "reader 2"},
      {Language::kJapanese, "KQ01", "リーダー 2 (シリアル番号 KQ01)"},
      {Language::kChineseTraditional, "KQ01", "讀卡機 2 (序號 KQ01)"},
      {Language::kChineseTraditional, "", "讀卡機 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReaderLabel(2, c.serial, c.language), c.expected);
}

// Widths count terminal columns: "日時" fills 4, like "ab" plus two spaces, so every second cell
// starts at column 6. An empty last cell adds no trailing spaces, and a row with fewer cells is
// fine.
TEST(AlignedLines, ColumnsAlignByTerminalColumnsNotBytes) {
  const std::vector<std::string> lines =
      AlignedLines({{"日時", "X", ""}, {"ab", "Y", "z"}, {"é", "Z"}});
  EXPECT_EQ(lines, (std::vector<std::string>{"日時  X", "ab    Y  z", "é     Z"}));
}

}  // namespace
}  // namespace kq::cli
