#include "cli/arguments.h"

#include <gtest/gtest.h>

#include "cli/tool_run.h"

namespace kq::cli {
namespace {

struct GoodCase {
  const char* name;
  std::vector<std::string> words;
  std::function<void(const Arguments&)> expect;
};

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, GivesTheArguments) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words);
  ASSERT_TRUE(parsed.run) << parsed.error;
  GetParam().expect(*parsed.run);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodCommandLine,
                         ::testing::Values(GoodCase{"GlobalOptionBeforeTheCommand",
                                                    {"--json", "list"},
                                                    [](const Arguments& a) {
                                                      EXPECT_EQ(a.command, "list");
                                                      EXPECT_TRUE(a.json);
                                                    }},
                                           GoodCase{"GlobalOptionsAfterTheCommand",
                                                    {"list", "--json", "-q", "--state-dir", "/s"},
                                                    [](const Arguments& a) {
                                                      EXPECT_TRUE(a.json);
                                                      EXPECT_TRUE(a.quiet);
                                                      EXPECT_EQ(a.stateDirectory, "/s");
                                                    }},
                                           GoodCase{"ReaderByIndex",
                                                    {"--reader", "1", "update", "--yes"},
                                                    [](const Arguments& a) {
                                                      EXPECT_EQ(a.reader, 1);
                                                      EXPECT_TRUE(a.yes);
                                                    }},
                                           GoodCase{"ReaderBySerialAfterTheCommand",
                                                    {"check", "--serial", "0123ABC"},
                                                    [](const Arguments& a) {
                                                      EXPECT_EQ(a.serial, "0123ABC");
                                                    }},
                                           GoodCase{"UpdateAll",
                                                    {"update", "--all", "-y"},
                                                    [](const Arguments& a) {
                                                      EXPECT_TRUE(a.all);
                                                      EXPECT_TRUE(a.yes);
                                                    }},
                                           GoodCase{"DumpWithForce",
                                                    {"dump", "x.bin", "--force"},
                                                    [](const Arguments& a) {
                                                      EXPECT_EQ(a.file, "x.bin");
                                                      EXPECT_TRUE(a.force);
                                                    }},
                                           GoodCase{"TraceWithData",
                                                    {"--trace", "t.jsonl", "--trace-data", "check"},
                                                    [](const Arguments& a) {
                                                      EXPECT_EQ(a.traceFile, "t.jsonl");
                                                      EXPECT_TRUE(a.traceData);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::vector<std::string> words;
  const char* error;  // a part of the message
  bool json;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsAUsageError) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words);
  EXPECT_FALSE(parsed.run);
  EXPECT_EQ(parsed.exitStatus, kExitUsage);
  EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
  EXPECT_EQ(parsed.json, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(
        BadCase{"UnknownCommand", {"foo"}, "unknown command foo", false},
        BadCase{"UnknownCommandInJson", {"--json", "foo"}, "unknown command foo", true},
        BadCase{"UnknownCommandAfterAnOptionsValue",
                {"--emulate", "list", "frob"},
                "unknown command frob",
                false},
        BadCase{"NoCommand", {"--json"}, "no command given", true},
        BadCase{"UnknownOption", {"list", "--frob"}, "--frob", false},
        BadCase{"ReaderForList", {"list", "--reader", "1"}, "--reader and --serial apply", false},
        BadCase{"ReaderAndSerial", {"check", "--reader", "1", "--serial", "x"}, "not both", false},
        BadCase{"NegativeIndex", {"check", "--reader", "-1"}, "", false},
        BadCase{"AllWithAReader", {"update", "--all", "--reader", "0"}, "every reader", false},
        BadCase{"TraceDataWithoutTrace", {"--trace-data", "check", "--json"}, "--trace FILE", true},
        BadCase{"DumpWithoutFile", {"dump"}, "FILE", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each mistake gets one line of the tool's own that names the word at fault and what is expected,
// and the usage line of the command meant.
struct Mistaken {
  const char* name;
  std::vector<std::string> words;
  Language language;
  const char* said;   // the person's line, whole
  const char* usage;  // a part of the usage line
};

class MistakenCommandLine : public ::testing::TestWithParam<Mistaken> {};

TEST_P(MistakenCommandLine, IsSaidInOneLineWithTheUsage) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().words, GetParam().language);
  EXPECT_FALSE(parsed.run);
  EXPECT_EQ(parsed.exitStatus, kExitUsage);
  EXPECT_EQ(parsed.said, GetParam().said);
  EXPECT_EQ(parsed.said.find('\n'), std::string::npos);
  EXPECT_NE(parsed.usage.find(GetParam().usage), std::string::npos) << parsed.usage;
  // Programs read the mistake in English.
  EXPECT_NE(parsed.error.find("(see --help)"), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MistakenCommandLine,
    ::testing::Values(
        Mistaken{"ACommandMisspelt",
                 {"chek"},
                 Language::kEnglish,
                 "unknown command chek: did you mean check?",
                 "kq4806-fwtool [OPTIONS] check"},
        Mistaken{"AnUnknownCommand",
                 {"frob", "--json"},
                 Language::kEnglish,
                 "unknown command frob: the commands are list, check, update, dump, restore, "
                 "backups, image, parts, report",
                 "COMMAND"},
        Mistaken{"AnOptionMisspelt",
                 {"check", "--reder", "1"},
                 Language::kEnglish,
                 "unknown option --reder: did you mean --reader?",
                 "check"},
        Mistaken{"AnOptionMisspeltBeforeTheCommand",
                 {"--reder", "1", "check"},
                 Language::kEnglish,
                 "unknown option --reder: did you mean --reader?",
                 "check"},
        Mistaken{"AnOptionMisspeltWithoutACommand",
                 {"--reder", "1"},
                 Language::kEnglish,
                 "unknown option --reder: did you mean --reader?",
                 "COMMAND"},
        Mistaken{"HelpAskedForAsACommand",
                 {"help"},
                 Language::kEnglish,
                 "unknown command help: did you mean --help?",
                 "COMMAND"},
        Mistaken{"AnOptionOfAnotherCommand",
                 {"list", "--yes"},
                 Language::kEnglish,
                 "list has no option --yes",
                 "[OPTIONS] list"},
        Mistaken{"AnIndexThatIsNoNumber",
                 {"check", "--reader", "x"},
                 Language::kEnglish,
                 "--reader takes a reader's index as `list` shows it (0, 1, ...), not x",
                 "check"},
        Mistaken{"AValueMissingAtTheEnd",
                 {"check", "--serial"},
                 Language::kEnglish,
                 "--serial needs a serial number",
                 "check"},
        Mistaken{"AValueMissingBeforeAnOption",
                 {"update", "--port", "--yes"},
                 Language::kEnglish,
                 "--port needs a USB port as `list` shows it",
                 "update [--yes] [--all]"},
        Mistaken{"TheEmulatorFileForgotten",
                 {"--emulate", "check"},
                 Language::kEnglish,
                 "--emulate needs an emulator file before the command",
                 "check"},
        Mistaken{"AWordTooMany",
                 {"check", "now"},
                 Language::kEnglish,
                 "unexpected \"now\": check takes no more words",
                 "check"},
        Mistaken{"AFileMissing",
                 {"restore", "--yes"},
                 Language::kEnglish,
                 "restore needs FILE: the image to write",
                 "restore FILE"},
        Mistaken{"NoCommandAtAll",
                 {"-q"},
                 Language::kEnglish,
                 "no command given: the commands are list, check, update, dump, restore, "
                 "backups, image, parts, report",
                 "COMMAND"},
        Mistaken{"AnOptionMisspeltInJapanese",
                 {"check", "--reder", "1"},
                 Language::kJapanese,
                 "--reder というオプションはありません。--reader のことですか?",
                 "使い方:"},
        Mistaken{"ACommandMisspeltInChinese",
                 {"updat"},
                 Language::kChineseTraditional,
                 "沒有 updat 這個命令。您是指 update 嗎?",
                 "用法:"},
        Mistaken{"AValueMissingInChinese",
                 {"--emulate", "list"},
                 Language::kChineseTraditional,
                 "--emulate 需要在命令之前指定模擬器檔案",
                 "list"},
        Mistaken{"ReaderOptionsOfListInJapanese",
                 {"list", "--port", "1-2"},
                 Language::kJapanese,
                 "--reader、--serial、--port は check、update、dump、restore、report で使えます",
                 "list"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, VersionAndHelpAreTextToPrint) {
  const ParsedCommandLine version = ParseCommandLine({"--version"});
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exitStatus, kExitSuccess);
  EXPECT_EQ(version.text, "1.0.2.16\n");

  const ParsedCommandLine help = ParseCommandLine({"--help"});
  EXPECT_EQ(help.exitStatus, kExitSuccess);
  for (const char* word : {"--reader", "--serial", "--version", "update", "Exit status"})
    EXPECT_NE(help.text.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace kq::cli
