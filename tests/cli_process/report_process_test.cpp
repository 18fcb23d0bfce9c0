// `report` and a report replayed, as a developer runs the tool on them: exit statuses and words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli_process/tool_process.h"

namespace kq::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a scratch root under the temp directory, named by process id and test name so
// that parallel test processes never share files; TearDown removes it again.
class ReportProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kq_report_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name by an earlier run that died before its TearDown.
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name) << text;
    return (root_ / name).string();
  }

  struct Ran {
    int status;
    std::string output;
    std::string errors;
  };
  // The emulator file and state directory go before the caller's arguments. Every run of a test
  // writes to the same out folder, and each spawn truncates stdout.txt and stderr.txt, so the
  // texts are copied here before the next run replaces them.
  Ran Run(const std::string& emulatorFile, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"--emulate", emulatorFile, "--state-dir", (root_ / "state").string()});
    fs::create_directories(root_ / "out");
    ToolProcess tool(KQ_FWTOOL_PATH, root_ / "home", root_ / "out", std::move(arguments));
    EXPECT_TRUE(tool.started());
    const int status = tool.Wait();
    return {status, tool.Output(), tool.Errors()};
  }

  fs::path root_;
};

TEST_F(ReportProcessTest, AReportIsWrittenAndReplaysAsAnEmulatedReader) {
  const std::string readers =
      Write("readers.json",
            R"({"readers": [{"chipType": 1, "firmware": "old", "serial": "FIELD0042X"}]})");
  const std::string report = (root_ / "report.json").string();
  const Ran made = Run(readers, {"report", report});
  ASSERT_EQ(made.status, 0) << made.errors;
  EXPECT_NE(made.output.find("reader 0 (serial FIELD0042X): wrote the report to " + report),
            std::string::npos)
      << made.output;
  EXPECT_NE(made.output.find("the check read FW1 201805010001, FW2 201712070001 and ended with "
                             "message 104"),
            std::string::npos)
      << made.output;

  // The same report path again without --force: the tool keeps the existing file, exits with
  // status 1 and prints a hint on standard error.
  const Ran again = Run(readers, {"report", report});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.errors.find("hint: add --force to overwrite it"), std::string::npos);

  // The written report is itself accepted as an --emulate file, and replaying it reproduces the
  // check's message 104 and the reader's serial.
  const Ran replayed = Run(report, {"--json", "check"});
  ASSERT_EQ(replayed.status, 0) << replayed.errors;
  const auto result = nlohmann::json::parse(replayed.output);
  EXPECT_EQ(result["messageId"], 104);
  EXPECT_EQ(result["reader"]["serial"], "FIELD0042X");
}

// The trace entry claims 2 bytes came in but its data is "0", so loading the report fails as wrong
// use, with status 2.
TEST_F(ReportProcessTest, AHostileReportIsWrongUse) {
  const std::string report = Write("report.json", R"({"format": "kq4806-fwtool report",
      "formatVersion": 1, "tool": {"version": "1"}, "reader": {"chipType": 1},
      "check": {"result": "checked"}, "runs": [{"command": "check", "commands": 1}],
      "trace": [{"cdb": "e8 04 00 00 01 00 e6 1d 03 ff ff ff", "dir": "in", "length": 2,
                 "status": 0, "data": "0"}]})");
  const Ran ran = Run(report, {"check"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.errors.find("error: --emulate " + report + ": trace[0].data: must be the 2 data"),
            std::string::npos)
      << ran.errors;

  // A readers file can take a reader from a report; the same fault then surfaces under
  // readers[0].from, naming the report by its full path.
  const std::string from = Write("from.json", R"({"readers": [{"from": "report.json"}]})");
  const Ran fromRan = Run(from, {"--json", "list"});
  EXPECT_EQ(fromRan.status, 2);
  const auto result = nlohmann::json::parse(fromRan.output);
  EXPECT_NE(
      result["message"].get<std::string>().find("readers[0].from: " + report + ": trace[0].data:"),
      std::string::npos)
      << result["message"];
}

}  // namespace
}  // namespace kq::test
