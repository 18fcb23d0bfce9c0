#include "cli/progress_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/display_width.h"
#include "platform/common/notice_line.h"

namespace kq::cli {
namespace {

// What the board writes, read back from a temporary file.
class Screen {
 public:
  Screen() : file_(std::tmpfile(), &std::fclose) {}
  std::FILE* file() { return file_.get(); }
  std::string Text() {
    std::fflush(file_.get());
    std::rewind(file_.get());
    std::string text;
    for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get()))
      text += static_cast<char>(c);
    return text;
  }
  // Each line as it was drawn last: a carriage return or "clear line" starts it over.
  std::vector<std::string> DrawnLines() {
    std::vector<std::string> lines;
    std::string line;
    const std::string text = Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\x1b') {  // an escape sequence: up to its final letter
        while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
          ++i;
        continue;
      }
      if (text[i] == '\r' || text[i] == '\n') {
        if (!line.empty())
          lines.push_back(line);
        line.clear();
        continue;
      }
      line += text[i];
    }
    if (!line.empty())
      lines.push_back(line);
    return lines;
  }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

constexpr const char* kReader = "reader 0 (serial QUINTRELMP000000042)";

// Every phase of a check and an update, drawn in the terminal's width: no line reaches the last
// columns (where the terminal echoes ^C), and the percent is always there.
TEST(ProgressBoard, EveryLineFitsTheTerminal) {
  for (const Language language :
       {Language::kEnglish, Language::kJapanese, Language::kChineseTraditional}) {
    for (const int columns : {120, 80, 60, 40}) {
      Screen screen;
      ProgressBoard board(ProgressBoard::Mode::kLive, screen.file(), language,
                          [columns] { return columns; });
      const int row = board.AddRow(kReader);
      board.Start(row, 100);
      for (int phase = 0; phase <= static_cast<int>(Phase::kRestart); ++phase) {
        board.Enter(row, static_cast<Phase>(phase));
        board.MoveTo(row, phase * 10);
      }
      for (const std::string& line : screen.DrawnLines()) {
        SCOPED_TRACE(std::to_string(columns) + " columns: " + line);
        EXPECT_LE(DisplayWidth(line) + 3, columns);
        EXPECT_EQ(line.back(), '%');
      }
    }
  }
}

TEST(ProgressBoard, AWideTerminalGetsTheWholeBar) {
  Screen screen;
  ProgressBoard board(ProgressBoard::Mode::kLive, screen.file(), Language::kEnglish,
                      [] { return 200; });
  const int row = board.AddRow(kReader);
  board.Start(row, 80);
  board.Enter(row, Phase::kWrite);
  board.MoveTo(row, 40);
  EXPECT_EQ(screen.DrawnLines().back(),
            std::string("writing  ") + kReader + "  [############            ]  50%");
}

// A procedure that ends short of its bar's end shows that it stopped, on a line that is ended
// before anything else is printed.
TEST(ProgressBoard, AProcedureThatStopsSaysSo) {
  Screen screen;
  ProgressBoard board(ProgressBoard::Mode::kLive, screen.file(), Language::kEnglish,
                      [] { return 80; });
  const int row = board.AddRow(kReader);
  board.Start(row, 100);
  board.Enter(row, Phase::kReadConfig);
  board.MoveTo(row, 10);
  board.Finish(row);
  board.Close();
  const std::string text = screen.Text();
  EXPECT_EQ(screen.DrawnLines().back().substr(screen.DrawnLines().back().size() - 7), "stopped");
  EXPECT_EQ(text.back(), '\n');

  // A finished one keeps its 100 %.
  Screen done;
  ProgressBoard full(ProgressBoard::Mode::kLive, done.file(), Language::kEnglish);
  const int only = full.AddRow(kReader);
  full.Start(only, 100);
  full.Enter(only, Phase::kReadTrailer);
  full.MoveTo(only, 100);
  full.Finish(only);
  EXPECT_EQ(done.DrawnLines().back().substr(done.DrawnLines().back().size() - 4), "100%");
}

// A notice clears the rows and stands on its own line; the rows are drawn again below it, never
// over it.
TEST(ProgressBoard, ANoticeBetweenRedrawsKeepsItsLine) {
  Screen screen;
  ProgressBoard board(ProgressBoard::Mode::kLive, screen.file(), Language::kEnglish,
                      [] { return 80; });
  const int first = board.AddRow("reader 0");
  const int second = board.AddRow("reader 1");
  board.Start(first, 80);
  board.Start(second, 80);
  NoticeLine notice;
  notice.Share(board.Live());
  std::string written;
  const auto write = [&](std::string_view text) {
    written += text;
    std::fwrite(text.data(), 1, text.size(), screen.file());
  };
  notice.Say("\nthe update is writing the reader\n", write);
  // From the first row's start, everything below is cleared; the text's leading line end is not
  // needed there.
  EXPECT_EQ(written, "\r\x1b[1A\x1b[Jthe update is writing the reader\n");
  EXPECT_EQ(board.Live()->lines.load(), 0);

  const std::size_t before = screen.Text().size();
  board.MoveTo(first, 40);
  const std::string redraw = screen.Text().substr(before);
  EXPECT_EQ(redraw.find("\x1b[1A"), std::string::npos) << redraw;
  EXPECT_EQ(board.Live()->lines.load(), 2);

  // With nothing drawn, a notice is printed as it is, without moves.
  board.Close();
  written.clear();
  notice.Say("stopped\n", write);
  EXPECT_EQ(written, "stopped\n");
}

// A notice is broken into lines of the terminal's width (the board's last), between words, or
// between Japanese characters.
TEST(ProgressBoard, ANoticeFitsTheTerminal) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"\nthe update is writing the reader; stopping now would leave it unfinished\n",
       {"the update is writing the reader;", "stopping now would leave it", "unfinished", ""}},
      {"リーダーに書き込み中です。今中断するとリーダーが未完成のまま残ります",
       {"リーダーに書き込み中です。今中断す", "るとリーダーが未完成のまま残ります"}},
      {"QUINTRELMP000000042QUINTRELMP000000042", {"QUINTRELMP000000042QUINTRELMP00000", "0042"}},
  };
  for (const Case& c : cases) {
    Screen screen;
    ProgressBoard board(ProgressBoard::Mode::kLive, screen.file(), Language::kEnglish,
                        [] { return 35; });
    board.Start(board.AddRow("reader 0"), 80);
    NoticeLine notice;
    notice.Share(board.Live());
    std::string written;
    notice.Say(c.text, [&](std::string_view text) { written += text; });
    ASSERT_EQ(written.rfind("\r\x1b[J", 0), 0u) << written;
    std::vector<std::string> lines;
    std::size_t from = std::string("\r\x1b[J").size();
    for (std::size_t end = written.find('\n', from);; end = written.find('\n', from)) {
      lines.push_back(written.substr(from, end - from));
      if (end == std::string::npos)
        break;
      from = end + 1;
    }
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(ProgressBoard, RetiredRowsAreDrawnNoMore) {
  Screen screen;
  ProgressBoard board(ProgressBoard::Mode::kLive, screen.file(), Language::kEnglish);
  const int first = board.AddRow("reader 0");
  const int second = board.AddRow("reader 1");
  board.Start(first, 80);
  board.Start(second, 80);
  board.Close();
  board.Retire(first);
  const std::size_t before = screen.Text().size();
  board.MoveTo(second, 40);
  const std::string redraw = screen.Text().substr(before);
  EXPECT_EQ(redraw.find("reader 0"), std::string::npos) << redraw;
  EXPECT_NE(redraw.find("reader 1"), std::string::npos) << redraw;
  EXPECT_EQ(board.Live()->lines.load(), 1);
}

TEST(ProgressBoard, ALogHasOneLinePerPhaseAndNoMoves) {
  Screen screen;
  ProgressBoard board(ProgressBoard::Mode::kLog, screen.file(), Language::kJapanese);
  const int row = board.AddRow("reader 0");
  board.Start(row, 80);
  board.Enter(row, Phase::kErase);
  board.MoveTo(row, 40);
  board.Enter(row, Phase::kErase);
  board.Enter(row, Phase::kWrite);
  board.Finish(row);
  board.Close();
  EXPECT_EQ(screen.Text(), "reader 0: 消去しています\nreader 0: 書き込んでいます\n");
}

}  // namespace
}  // namespace kq::cli
