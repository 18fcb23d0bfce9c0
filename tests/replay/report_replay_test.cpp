// A report of an emulated reader, replayed: the reader the report describes gives the check the
// recorded result with the recorded commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/report_command.h"
#include "cli/terminal_host.h"
#include "command_comparison.h"
#include "emulator/reader_from_report.h"
#include "replay_support.h"
#include "res/embedded_resources.h"

namespace kq::testing {
namespace {

struct Reader {
  const char* name;
  const char* emulatorFile;
  int messageId;
};

// FlashReadOfFw2Fails: the fault strikes part-way through FW2 and refuses every later read, so
// that all ten attempts fail. SectorReadRetried: FW2's first piece is refused three times.
const Reader kReaders[] = {
    {"SpiFlashOldFirmware",
     R"({"readers": [{"chipType": 1, "flash": {"row": 61}, "firmware": "old"}]})", 104},
    {"SpiFlashCurrentFirmware",
     R"({"readers": [{"chipType": 1, "flash": {"row": 47}, "firmware": "current"}]})", 105},
    {"SectorStorage", R"({"readers": [{"chipType": 2, "firmware": "old"}]})", 104},
    {"FlashOfNoRow",
     R"({"readers": [{"chipType": 1, "flash": {"row": 61, "ids": {"9F": "5e4016"}}}]})", 104},
    // An AT25F512A holds 64 KiB: the old firmware's block declares more, and is not read by it.
    {"FlashAnsweringOnlyTheLegacyId",
     R"({"readers": [{"chipType": 1, "flash": {"row": 61, "ids": {"9F": "", "15": "1f65"}}}]})",
     448},
    {"FlashReadOfFw2Fails",
     R"({"readers": [{"chipType": 1, "firmware": "old",
                      "faults": [{"opcode": "e8", "after": 300, "count": 100000}]}]})",
     448},
    {"SectorReadRetried",
     R"({"readers": [{"chipType": 2, "firmware": "old",
                      "faults": [{"opcode": "e5", "after": 2, "count": 3}]}]})",
     104},
    {"Blank", R"({"readers": [{"chipType": 1, "firmware": "blank"}]})", 527},
    {"NoStorage", R"({"readers": [{"chipType": 3}]})", 445},
};

class ReportReplayTest : public ::testing::TestWithParam<Reader> {
 protected:
  ScratchFolder folder_;
};

TEST_P(ReportReplayTest, CheckOfTheReportedReaderSendsTheRecordedCommands) {
  const Reader& reader = GetParam();
  const ReportRun made =
      MakeReport(folder_.Write("readers.json", reader.emulatorFile), folder_.Path("report.json"));
  ASSERT_EQ(made.outcome.exitStatus, 0) << made.outcome.json.dump();
  EXPECT_EQ(made.report.check["messageId"], reader.messageId);

  const ToolCommandRun replay = RunCheck(folder_.Path("report.json"));
  EXPECT_EQ(CheckDifference(made.report.check, replay.outcome), "");
  const auto difference = FirstDifference(CommandsOfRun(made.report, "check"), replay.commands);
  EXPECT_FALSE(difference) << *difference;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReportReplayTest, ::testing::ValuesIn(kReaders),
                         [](const auto& info) { return std::string(info.param.name); });

class ReplayTest : public ::testing::Test {
 protected:
  ReportRun Report(const char* emulatorFile) {
    return MakeReport(folder_.Write("readers.json", emulatorFile), folder_.Path("report.json"));
  }

  ScratchFolder folder_;
};

TEST_F(ReplayTest, TheReportHoldsTheReaderItsCheckAndOnlyItsCommands) {
  const ReportRun made = Report(R"({"otherUsbDevices": 3, "readers": [
      {"chipType": 2, "serial": "FIRST"}, {"chipType": 1, "serial": "SECOND"}]})");
  // The first reader is checked, as the window does; the second answered discovery only.
  EXPECT_EQ(made.report.reader["serial"], "FIRST");
  EXPECT_EQ(made.report.reader["chipType"], 2);
  EXPECT_EQ(made.report.check["result"], "checked");
  EXPECT_FALSE(made.report.toolVersion.empty());
  EXPECT_FALSE(made.report.platform.empty());
  ASSERT_EQ(made.report.runs.size(), 2u);
  EXPECT_EQ(made.report.runs[0].command, "list");
  for (const RecordedCommand& command : made.report.commands)
    EXPECT_NE(command.cdb[0], 0xE8) << "a command of the other reader";
  EXPECT_EQ(made.outcome.json["commands"], made.report.commands.size());
}

TEST_F(ReplayTest, AReportIsMadeOfTheReaderChosenBySerial) {
  const std::string readers =
      folder_.Write("readers.json", R"({"readers": [{"chipType": 2, "serial": "FIRST"},
                                        {"chipType": 1, "serial": "SECOND"}]})");
  std::string error;
  auto ports = cli::MakeEmulatedPorts(readers, {}, folder_.Path("state"), error);
  ASSERT_TRUE(ports) << error;
  EmbeddedResources resources;
  cli::TerminalHost host(resources);
  cli::CommandOptions options;
  options.file = folder_.Path("report.json");
  options.choice = ReaderChoice::Serial("SECOND");
  const cli::Outcome outcome =
      cli::RunReport(*ports, host, resources, cli::Console{true, stdout, nullptr}, options);
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.json.dump();
  EXPECT_EQ(outcome.json["reader"]["serial"], "SECOND");
}

TEST_F(ReplayTest, WithoutAReaderNothingIsWritten) {
  const ReportRun made = Report(R"({"readers": [], "otherUsbDevices": 2})");
  EXPECT_EQ(made.outcome.exitStatus, cli::kExitFailed);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("report.json")));
}

TEST_F(ReplayTest, AFileThatCannotBeWrittenIsRefusedFirst) {
  const std::string file = folder_.Write("report.json", "keep me");
  std::string error;
  auto ports = cli::MakeEmulatedPorts(folder_.Write("readers.json", R"({"readers": [{}]})"), {},
                                      folder_.Path("state"), error);
  ASSERT_TRUE(ports) << error;
  EmbeddedResources resources;
  cli::TerminalHost host(resources);
  cli::CommandOptions options;
  options.file = file;
  const cli::Outcome outcome =
      cli::RunReport(*ports, host, resources, cli::Console{true, stdout, nullptr}, options);
  EXPECT_EQ(outcome.exitStatus, cli::kExitFailed);
  EXPECT_EQ(outcome.next, "add --force to overwrite it, or name another file");
  EXPECT_EQ(ReadText(file), "keep me");

  // Nor is a reader read for a report that cannot be written.
  options.file = folder_.Path("missing/report.json");
  const cli::Outcome nowhere =
      cli::RunReport(*ports, host, resources, cli::Console{true, stdout, nullptr}, options);
  EXPECT_EQ(nowhere.exitStatus, cli::kExitFailed);
  EXPECT_NE(nowhere.what.find("nothing was read"), std::string::npos) << nowhere.what;
}

// The reader's answers and what the controller said of itself come back in the replay.
TEST_F(ReplayTest, TheReportedReaderIsTheRecordedOne) {
  const ReportRun made = Report(R"({"readers": [{"chipType": 1, "flash": {"row": 61,
      "ids": {"9F": "ef4017", "90": "", "AB": "", "15": ""}}, "serial": "RECORDED7"}]})");
  const ReaderFromReportResult rebuilt = ReaderFromReport(made.report);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error;
  const EmulatedReaderSetup& setup = rebuilt.setup;
  EXPECT_EQ(setup.chipType, 1);
  EXPECT_EQ(setup.flashRow, made.report.reader["flashId"].get<uint32_t>());
  EXPECT_EQ(setup.idOverrides.at(0x9F), (std::vector<uint8_t>{0xEF, 0x40, 0x17}));
  // Never answered: it stays silent.
  EXPECT_FALSE(setup.idOverrides.at(0x90).has_value());
  EXPECT_EQ(setup.serial, "RECORDED7");
  ASSERT_TRUE(setup.identifyReply.has_value());
  EXPECT_EQ((*setup.identifyReply)[11], 1);
  ASSERT_TRUE(setup.recordedStorage.has_value());
  // The check read up to the trailer's end; behind it the storage is erased.
  EXPECT_EQ(setup.recordedStorage->size(), 512u + 26112u + 40448u + 512u);
  EXPECT_TRUE(setup.faults.empty());
}

// Where a command got no answer in the field, it gets none in the replay: the fault is at that
// very command.
TEST_F(ReplayTest, ACommandWithoutAnswerReplaysAsOne) {
  ReportRun made = Report(R"({"readers": [{"chipType": 2, "firmware": "old",
      "faults": [{"opcode": "e5", "after": 2, "count": 1}]}]})");
  const std::span<const RecordedCommand> check = CommandsOfRun(made.report, "check");
  const auto refused = std::find_if(check.begin(), check.end(),
                                    [](const RecordedCommand& c) { return !c.Succeeded(); });
  ASSERT_NE(refused, check.end());
  const std::size_t checkStart = made.report.commands.size() - check.size();
  RecordedCommand& unanswered =
      made.report.commands[checkStart + static_cast<std::size_t>(refused - check.begin())];
  unanswered.status.reset();
  unanswered.failure = "no answer in time";
  const ReaderFromReportResult rebuilt = ReaderFromReport(made.report);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error;
  ASSERT_EQ(rebuilt.setup.faults.size(), 1u);
  EXPECT_EQ(rebuilt.setup.faults[0].effect, FaultSetup::Effect::kNoAnswer);
  EXPECT_EQ(rebuilt.setup.faults[0].cdb, unanswered.cdb);

  const ToolCommandRun replay = RunCheck(folder_.Write("edited.json", BugReportText(made.report)));
  const auto difference = FirstDifference(CommandsOfRun(made.report, "check"), replay.commands);
  EXPECT_FALSE(difference) << *difference;
}

// An emulator file may take a reader from a report and add to it: here a fault part-way through
// FW2, which the recorded reader read without one.
TEST_F(ReplayTest, AnEmulatorFileTakesAReaderFromAReport) {
  Report(R"({"readers": [{"chipType": 1, "firmware": "old"}]})");
  const ToolCommandRun faulty = RunCheck(folder_.Write("from.json", R"({"readers": [
      {"from": "report.json", "attachment": "composite",
       "faults": [{"opcode": "e8", "after": 300, "count": 100000}]}]})"));
  EXPECT_EQ(faulty.outcome.json["messageId"], 448) << faulty.outcome.json.dump();

  const ToolCommandRun unchanged =
      RunCheck(folder_.Write("plain.json", R"({"readers": [{"from": "report.json"}]})"));
  EXPECT_EQ(unchanged.outcome.json["messageId"], 104) << unchanged.outcome.json.dump();
}

}  // namespace
}  // namespace kq::testing
