/*
 * Checks QuestionLines, which wraps a question for a terminal of a given width and places the
 * answer choices at the end of the last line. Widths are measured with DisplayWidth, so wide
 * characters count as the columns they take.
 */
#include "cli/terminal_prompts.h"

#include <gtest/gtest.h>

#include "cli/display_width.h"

namespace kq::cli {
namespace {

// The joined lines must still contain this text, so a wrap inside it may fall only at a space.
const std::string kReader = "reader 0 (serial QUINTRELMP000000042)";

// Fill puts each named value into the language's update question.
std::string UpdateQuestion(Language language) {
  return Fill(Words(language, TextId::kConfirmUpdate),
              {{"reader", kReader},
               {"from", "FW1 1.0.0.11, FW2 1.0.2.2017120701"},
               {"to", "FW1 1.0.0.16, FW2 1.0.2.2019052201"}});
}

// The update's question at 120 and 80 columns in every language: every line fits with a column
// to spare, the answers end the last line, and no English word is cut.
TEST(TerminalPrompts, TheQuestionFitsTheTerminal) {
  for (const Language language :
       {Language::kEnglish, Language::kJapanese, Language::kChineseTraditional}) {
    const std::string question = UpdateQuestion(language);
    for (const int columns : {120, 80}) {
      SCOPED_TRACE(std::to_string(columns) + " columns: " + question);
      const std::vector<std::string> lines = QuestionLines(question, "[y/N]", columns);
      std::string joined;
      for (const std::string& line : lines) {
        // Strictly less, so each line leaves the last column free.
        EXPECT_LT(DisplayWidth(line), columns) << line;
        joined += (joined.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(lines.back().substr(lines.back().size() - 5), "[y/N]");
      EXPECT_NE(joined.find(kReader), std::string::npos) << joined;
      if (language == Language::kEnglish) {
        // English wraps only at spaces, so joining with spaces rebuilds the text and nothing is
        // lost.
        EXPECT_EQ(joined, question + " [y/N]");
      }
    }
  }
}

TEST(TerminalPrompts, IndentedLinesStayIndented) {
  const std::vector<std::string> lines = QuestionLines(
      "2 of 3 readers need the update:\n  reader 1 (serial 0000KQ0002): FW1 1.0.0.11, FW2 "
      "1.0.2.2017120701\nUpdate them?",
      "[y/N]", 48);
  const std::vector<std::string> expected = {
      "2 of 3 readers need the update:", "  reader 1 (serial 0000KQ0002): FW1 1.0.0.11,",
      "  FW2 1.0.2.2017120701", "Update them? [y/N]"};
  EXPECT_EQ(lines, expected);
}

TEST(TerminalPrompts, AnswersTakeALineOfTheirOwnWhenTheLastIsFull) {
  // "Write it now? [y/N]" takes 19 columns, 16 or more, so the choices move to a line of their
  // own.
  const std::vector<std::string> lines = QuestionLines("Write it now?", "[y/N]", 16);
  EXPECT_EQ(lines, (std::vector<std::string>{"Write it now?", "[y/N]"}));
  // A width of 0 turns wrapping off.
  EXPECT_EQ(QuestionLines("Write it now?", "[y/N]", 0),
            (std::vector<std::string>{"Write it now? [y/N]"}));
}

}  // namespace
}  // namespace kq::cli
