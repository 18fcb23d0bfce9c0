#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli_process/tool_process.h"

namespace kq::test {
namespace {

namespace fs = std::filesystem;

// The tool as a person or a script runs it: its words on standard output and error, with standard
// input no terminal and standard output a file (a log).
class CliWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kq_words_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    std::ofstream(root_ / "readers.json")
        << R"({"readers":[{"chipType":1,"flash":{"row":61},"firmware":"old","persist":")"
        << (root_ / "flash.bin").string() << R"("}]})";
  }
  void TearDown() override { fs::remove_all(root_); }

  struct Ran {
    int status;
    std::string output;
    std::string errors;
  };
  Ran Run(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
    arguments.insert(arguments.begin(), {"--emulate", (root_ / "readers.json").string(),
                                         "--state-dir", (root_ / "state").string()});
    fs::create_directories(root_ / "out");
    ToolProcess tool(KQ_FWTOOL_PATH, root_ / "home", root_ / "out", std::move(arguments),
                     environment);
    EXPECT_TRUE(tool.started());
    const int status = tool.Wait();
    return {status, tool.Output(), tool.Errors()};
  }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }

  fs::path root_;
};

// Progress is no result: the phases go to standard error (a log of them, here), the result to
// standard output alone.
TEST_F(CliWordsTest, ALogGetsPhasesInWordsAndTheCompletionOnce) {
  const Ran update = Run({"update", "--yes"});
  EXPECT_EQ(update.status, 0) << update.errors;
  for (const char* phase : {"reader 0 (serial QUINTRELMP000000001): erasing\n", ": writing\n",
                            ": reading back\n", ": verifying\n", ": restarting the reader\n"}) {
    EXPECT_EQ(Count(update.errors, phase), 1u) << phase << update.errors;
    EXPECT_EQ(Count(update.output, phase), 0u) << phase << update.output;
  }
  EXPECT_EQ(Count(update.output, "update complete"), 1u) << update.output;
  EXPECT_EQ(Count(update.output, "\n"), 1u) << update.output;  // the result alone
  for (const std::string& stream : {update.output, update.errors}) {
    EXPECT_EQ(stream.find('\r'), std::string::npos);
    EXPECT_EQ(stream.find("progress"), std::string::npos);
  }
  EXPECT_EQ(update.errors.find("error:"), std::string::npos) << update.errors;
}

TEST_F(CliWordsTest, TheTerminalsLanguageIsSpoken) {
  const Ran update = Run({"update", "--yes"}, {"LANG=ja_JP.UTF-8"});
  EXPECT_EQ(update.status, 0) << update.errors;
  EXPECT_EQ(Count(update.output, "アップデート完了"), 1u) << update.output;
  EXPECT_NE(update.errors.find("消去しています"), std::string::npos) << update.errors;
  const Ran chinese = Run({"check"}, {"LANG=zh_TW.UTF-8"});
  EXPECT_NE(chinese.output.find("不需要更新"), std::string::npos) << chinese.output;
}

// What the check of a blank reader notes about the tool's records (a journal it cannot read) is
// said in the person's language too; the journal's file and the name it is set aside under stand
// as they are.
TEST_F(CliWordsTest, NotesAboutTheRecordsAreInTheTerminalsLanguage) {
  std::ofstream(root_ / "readers.json") << R"({"readers":[{"chipType":1,"firmware":"blank"}]})";
  fs::create_directories(root_ / "state" / "emulated" / "journals");
  std::ofstream(root_ / "state" / "emulated" / "journals" / "20260101T000000Z-torn.journal")
      << "kq4806-fwupdate update journal 2\nserial: 00";
  const Ran check = Run({"check"}, {"LANG=ja_JP.UTF-8"});
  const std::string all = check.output + check.errors;
  EXPECT_NE(all.find("注: アップデート記録 "), std::string::npos) << all;
  EXPECT_NE(all.find("20260101T000000Z-torn.journal.refused として別に保管しました"),
            std::string::npos)
      << all;
}

TEST_F(CliWordsTest, WrongUseIsExitTwoWithOneErrorLine) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"frob"}, "error: unknown command frob"},
      {{"update"}, "error: update needs --yes when standard input is no terminal"},
      {{"list", "--reader", "0"}, "error: --reader and --serial apply to"},
  };
  const fs::path trace = root_ / "trace.jsonl";
  for (Case c : cases) {
    c.arguments.insert(c.arguments.end(), {"--trace", trace.string()});
    const Ran ran = Run(c.arguments);
    EXPECT_EQ(ran.status, 2) << c.error;
    EXPECT_EQ(ran.errors.rfind(c.error, 0), 0u) << ran.errors;
    EXPECT_EQ(Count(ran.errors, "error:"), 1u) << ran.errors;
    // Nothing was sent to the reader.
    EXPECT_TRUE(!fs::exists(trace) || fs::file_size(trace) == 0) << c.error;
  }
}

// Every line a person reads follows the terminal's language: the tables of `list`, the error and
// the hint, the records' place; JSON stays as scripts know it.
TEST_F(CliWordsTest, ListErrorsHintsAndBackupsSpeakTheTerminalsLanguage) {
  struct Case {
    const char* lang;
    std::vector<std::string> listWords;
    std::string error;
    std::string hint;
    std::string noBackups;
  };
  const Case cases[] = {
      {"en_US.UTF-8",
       {"DEVICE", "SERIAL", "SPI flash"},
       "error: no reader with index 5 (1 found)\n",
       "hint: `kq4806-fwtool list` shows the readers",
       "no backups of emulated readers yet"},
      {"ja_JP.UTF-8",
       {"デバイス", "シリアル番号", "SPI フラッシュ"},
       "エラー: 番号 5 のリーダーはありません (見つかったリーダーは 1 台)\n",
       "ヒント: `kq4806-fwtool list` でリーダーの番号",
       "エミュレートしたリーダーのバックアップはまだありません"},
      {"zh_TW.UTF-8",
       {"裝置", "序號", "SPI 快閃記憶體"},
       "錯誤：沒有編號 5 的讀卡機 (共找到 1 台)\n",
       "提示：`kq4806-fwtool list` 會列出每台讀卡機",
       "目前還沒有模擬讀卡機的備份"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const std::vector<std::string> lang = {std::string("LANG=") + c.lang};
    const Ran list = Run({"list"}, lang);
    EXPECT_EQ(list.status, 0) << list.errors;
    for (const std::string& word : c.listWords)
      EXPECT_NE(list.output.find(word), std::string::npos) << word << "\n" << list.output;

    const Ran check = Run({"check", "--reader", "5"}, lang);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.errors.rfind(c.error, 0), 0u) << check.errors;
    EXPECT_NE(check.errors.find("\n" + c.hint), std::string::npos) << check.errors;
    const Ran json = Run({"--json", "check", "--reader", "5"}, lang);
    EXPECT_EQ(nlohmann::json::parse(json.output, nullptr, false)["message"],
              "no reader with index 5 (1 found)")
        << json.output;

    // Emulated readers keep their backups apart: the words say where both kinds are.
    const Ran backups = Run({"backups"}, lang);
    EXPECT_EQ(backups.status, 0);
    EXPECT_NE(backups.output.find(c.noBackups), std::string::npos) << backups.output;
    EXPECT_NE(backups.output.find((root_ / "state" / "emulated").string()), std::string::npos)
        << backups.output;
    EXPECT_NE(backups.output.find((root_ / "state" / "backups").string()), std::string::npos)
        << backups.output;
  }
}

TEST_F(CliWordsTest, JsonAfterTheCommandAndForUsageErrors) {
  const Ran list = Run({"list", "--json"});
  EXPECT_EQ(list.status, 0);
  const auto json = nlohmann::json::parse(list.output, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << list.output;
  EXPECT_EQ(json["readers"].size(), 1u);
  const Ran wrong = Run({"--json", "frob"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(nlohmann::json::parse(wrong.output, nullptr, false)["message"],
            "unknown command frob (see --help)");
}

}  // namespace
}  // namespace kq::test
