// The recordings kept under tests/replay/recordings: reports of readers made through a real USB
// stack. Each one's check must still end as it ended there, with the same commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command_comparison.h"
#include "replay_support.h"

namespace kq::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Recordings() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(KQ_REPLAY_RECORDINGS_DIR)) {
    if (entry.path().extension() == ".json")
      names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string PathOf(const std::string& name) {
  return (fs::path(KQ_REPLAY_RECORDINGS_DIR) / (name + ".json")).string();
}

class RecordingTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordingTest, ReplaysAsRecorded) {
  const BugReportResult recorded = LoadBugReport(PathOf(GetParam()));
  ASSERT_TRUE(recorded.ok()) << recorded.error;
  // The replay's own records go to a scratch folder, never beside the recording.
  ScratchFolder folder;
  const std::string copy = folder.Write("recording.json", ReadText(PathOf(GetParam())));
  const ToolCommandRun replay = RunCheck(copy);
  EXPECT_EQ(CheckDifference(recorded.report.check, replay.outcome), "");
  const auto difference = FirstDifference(CommandsOfRun(recorded.report, "check"), replay.commands);
  EXPECT_FALSE(difference) << GetParam() << ": " << *difference;
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingTest, ::testing::ValuesIn(Recordings()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });
// A checkout without recordings has nothing to replay.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RecordingTest);

}  // namespace
}  // namespace kq::testing
