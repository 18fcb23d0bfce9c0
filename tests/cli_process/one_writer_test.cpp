// One writer per reader, and a closed output that never stops a write: the tool as processes of
// its own, on one emulated reader whose flash is a file both can reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tool_process.h"

namespace kq::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class OneWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kq_one_writer_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  // One reader with the old firmware whose flash lives in `persist`.
  std::string EmulatorFile(const std::string& persist, const std::string& pace) {
    const fs::path path = root_ / (persist + "-" + pace + ".json");
    std::ofstream(path) << R"({"pace":")" << pace
                        << R"(","readers":[{"chipType":1,"flash":{"row":61},"firmware":"old",)"
                        << R"("serial":"QUINTRELMP000000042","persist":")"
                        << (root_ / persist).string() << R"("}]})";
    return path.string();
  }
  fs::path Outputs(const std::string& step) {
    fs::create_directories(root_ / step);
    return root_ / step;
  }
  std::vector<std::string> Arguments(const std::string& file, const std::string& trace,
                                     std::vector<std::string> command) {
    std::vector<std::string> arguments = {
        "--json", "--state-dir", (root_ / "state").string(), "--emulate",
        file,     "--trace",     (root_ / trace).string()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
  }
  std::string CleanFlash() {
    ToolProcess clean(
        KQ_FWTOOL_PATH, root_ / "home", Outputs("clean"),
        Arguments(EmulatorFile("clean.bin", "virtual"), "clean.trace", {"update", "--yes"}));
    EXPECT_EQ(clean.Wait(), 0) << clean.Errors();
    return ToolProcess::Read(root_ / "clean.bin");
  }
  bool SentFlashChanges(const std::string& trace) const {
    return ToolProcess::Read(root_ / trace).find("\"cdb\":\"e7") != std::string::npos;
  }

  fs::path root_;
};

// A second program on a reader that another one is updating is told so before it sends the
// reader a single command that changes the flash, whoever runs it; the first one finishes.
TEST_F(OneWriterTest, ASecondProgramIsRefusedWhileTheFirstWrites) {
  const std::string clean = CleanFlash();
  const std::string file = EmulatorFile("reader.bin", "device");
  ToolProcess first(KQ_FWTOOL_PATH, root_ / "home", Outputs("first"),
                    Arguments(file, "first.trace", {"update", "--yes"}));
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(Eventually([&] { return SentFlashChanges("first.trace") || first.Ended(); }));
  // Frozen in the middle of its write (however busy the machine), it holds the reader still.
  first.Signal(SIGSTOP);
  ASSERT_FALSE(first.Ended()) << "the update ended before the second program came";

  // Another user's program: its lock files are elsewhere, only the reader's claim keeps it out.
  ToolProcess second(KQ_FWTOOL_PATH, root_ / "home", Outputs("second"),
                     Arguments(file, "second.trace", {"update", "--yes"}),
                     {"XDG_RUNTIME_DIR=" + (root_ / "other-user").string()});
  EXPECT_EQ(second.Wait(), 1) << second.Output() << second.Errors();
  const Json refused = Json::parse(second.Output(), nullptr, false);
  EXPECT_TRUE(refused.value("messageId", 0) == 546 || refused.value("messageId", 0) == 547)
      << second.Output();
  EXPECT_FALSE(SentFlashChanges("second.trace"));

  first.Signal(SIGCONT);
  EXPECT_EQ(first.Wait(), 0) << first.Errors();
  EXPECT_EQ(ToolProcess::Read(root_ / "reader.bin"), clean);
}

// `update | head -1`: the reader of the output goes away in the middle of the update; the tool
// is not stopped by it, finishes the update and ends with its result.
TEST_F(OneWriterTest, AClosedOutputNeverStopsTheWrite) {
  const std::string clean = CleanFlash();
  const std::string file = EmulatorFile("reader.bin", "virtual");
  std::vector<std::string> arguments = {
      "--state-dir", (root_ / "state").string(), "--emulate", file, "update", "--yes"};
  ToolProcess tool(KQ_FWTOOL_PATH, root_ / "home", Outputs("head"), arguments, {},
                   ToolProcess::Stdout::kPipe);
  ASSERT_TRUE(tool.started());
  EXPECT_FALSE(tool.ReadFirstLineAndClose().empty());
  const int status = tool.Wait();
  EXPECT_NE(status, 128 + SIGPIPE) << tool.Errors();
  EXPECT_EQ(status, 0) << tool.Errors();
  EXPECT_EQ(ToolProcess::Read(root_ / "reader.bin"), clean);
}

}  // namespace
}  // namespace kq::test
