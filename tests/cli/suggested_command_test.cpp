/*
 * Checks how the tool builds the command it suggests to a person. ReaderWords picks the option
 * that names a reader, and SuggestedCommand puts the tool name, emulator and state options, reader
 * words and command words in that order. ShellWord quotes a word so a POSIX shell reads it back
 * unchanged, and Printable escapes bytes a terminal would act on or could not show.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/shell_words.h"
#include "cli/suggested_command.h"

namespace kq::cli {
namespace {

// Fills ReaderReach in field order: how the user chose the reader, its index, serial, port, and
// how many readers were found.
ReaderReach Reach(ReaderChoice given, int32_t index, std::string serial, std::string place,
                  int32_t found) {
  return {std::move(given), index, std::move(serial), std::move(place), found};
}

TEST(SuggestedCommand, NamesTheReaderTheWayThatStillReachesIt) {
  // serialGone stands for the serial no longer reaching the reader; words is the expected output
  // joined by single spaces, and empty means no option is needed.
  struct Case {
    const char* name;
    ReaderReach reach;
    bool serialGone;
    std::string words;
  };
  const Case cases[] = {
      {"the only reader", Reach(ReaderChoice::First(), 0, "SERIAL01", "1-2", 1), false, ""},
      {"as the user named it: by index", Reach(ReaderChoice::Index(1), 1, "SERIAL01", "1-2", 2),
       true, "--reader 1"},
      {"by its own serial number", Reach(ReaderChoice::Serial("SERIAL01"), 0, "SERIAL01", "1-2", 2),
       false, "--serial SERIAL01"},
      {"a serial gone after a cut write: its port",
       Reach(ReaderChoice::Serial("SERIAL01"), 0, "SERIAL01", "1-2", 2), true, "--port 1-2"},
      {"one of several, first by default", Reach(ReaderChoice::First(), 0, "SERIAL01", "1-2", 2),
       false, "--serial SERIAL01"},
      {"the built-in serial tells nothing",
       Reach(ReaderChoice::First(), 1, "QUINTRELMP000000001", "1-3", 2), false, "--port 1-3"},
      {"no port: its index", Reach(ReaderChoice::First(), 1, "QUINTRELMP000000001", "", 2), false,
       "--reader 1"},
  };
  // With one reader found, nothing is needed. An index the user gave stays an index. A usable
  // serial wins, then the port, then the index.
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : ReaderWords(c.reach, c.serialGone))
      words += (words.empty() ? "" : " ") + word;
    EXPECT_EQ(words, c.words) << c.name;
  }
}

TEST(SuggestedCommand, CarriesTheGivenOptions) {
  // The order is the --emulate file, then --state-dir, then the reader words, then the command.
  EXPECT_EQ(SuggestedCommand({"readers.json", "/tmp/state"}, {"--reader", "1"}, {"update"}),
            "kq4806-fwtool --emulate readers.json --state-dir /tmp/state --reader 1 update");
  EXPECT_EQ(SuggestedCommand({}, {}, {"update"}), "kq4806-fwtool update");
}

#ifndef _WIN32
// What the shell makes of a quoted word is the word itself, whatever a device put into it.
TEST(SuggestedCommand, AQuotedWordIsOneWordToTheShell) {
  // Each word holds something the shell would otherwise expand, split, run or read as an option.
  for (const std::string word : {"x;$(touch pwned)", "a'b", "`id`", "two words", "-n", "$HOME",
                                 "tab\there", "\"quoted\"", "100%"}) {
    // printf adds no newline after %s, so the echoed text must equal the word byte for byte.
    const std::string command = "printf %s " + ShellWord(word);
    std::FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string echoed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, shell) != nullptr)
      echoed += buffer;
    pclose(shell);
    EXPECT_EQ(echoed, word) << command;
  }
}
#endif

TEST(Printable, EscapesControlCharactersAndBrokenText) {
  // A control byte becomes \x and two lowercase hex digits, so a serial cannot move the cursor or
  // break the line.
  EXPECT_EQ(Printable("SERIAL\x1b[2J\n01"), "SERIAL\\x1b[2J\\x0a01");
  EXPECT_EQ(Printable("\xc3\xa4\xe3\x81\x82"), "\xc3\xa4\xe3\x81\x82") << "UTF-8 stays";
  // A lone lead byte and a cut-off sequence are escaped byte by byte.
  EXPECT_EQ(Printable("\xff\xc3"), "\\xff\\xc3");
  // Well-formed UTF-8 is still escaped when it encodes a control character.
  EXPECT_EQ(Printable("\xc2\x9b"), "\\xc2\\x9b") << "a C1 control";
}

}  // namespace
}  // namespace kq::cli
