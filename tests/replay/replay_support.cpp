/*
 * Helpers the replay tests share: a scratch folder for each test, making a report with the report
 * command, running the check while recording the commands it sends, and comparing a check's
 * user-visible result with a recorded one. Both runs build emulated ports from an emulator file,
 * keep their state in a "state" folder beside the given file, and expect the ports to finish with
 * an empty message. Problems are added to the current test as failures, never thrown.
 */
#include "replay_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/command_recorder.h"
#include "cli/report_command.h"
#include "cli/terminal_host.h"
#include "res/embedded_resources.h"

namespace kq::testing {

namespace fs = std::filesystem;

namespace {

// Parameterised test names contain '/', which would turn the folder name into a nested path.
std::string TestName() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "_" + test->name();
  for (char& c : name) {
    if (c == '/')
      c = '_';
  }
  return name;
}

std::string StateFolderBeside(const std::string& file) {
  return (fs::path(file).parent_path() / "state").string();
}

}  // namespace

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder is named after the running test. Whatever an earlier run of the same test left there
// is removed first, so every test starts with an empty folder.
ScratchFolder::ScratchFolder() : path_(fs::temp_directory_path() / ("kq_replay_" + TestName())) {
  fs::remove_all(path_);
  fs::create_directories(path_);
}

// This overload reports a failed removal through `ignored` instead of throwing, so the destructor
// never throws.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const {
  const fs::path path = path_ / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// When the report command writes no file (as with a serial too short to hide), only `outcome` is
// filled and the text and report stay empty.
ReportRun MakeReport(const std::string& emulatorFile, const std::string& reportFile,
                     bool anonymise) {
  ReportRun run;
  std::string error;
  auto ports = cli::MakeEmulatedPorts(emulatorFile, {}, StateFolderBeside(reportFile), error);
  if (!ports) {
    ADD_FAILURE() << error;
    return run;
  }
  EmbeddedResources resources;
  cli::TerminalHost host(resources);
  const cli::Console console{true, stdout, nullptr};
  cli::CommandOptions options;
  options.file = reportFile;
  options.force = true;
  options.anonymise = anonymise;
  run.outcome = cli::RunReport(*ports, host, resources, console, options);
  EXPECT_EQ(ports->Finish(), "");
  if (!fs::exists(reportFile))
    return run;
  run.text = ReadText(reportFile);
  BugReportResult parsed = ParseBugReport(run.text);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  run.report = std::move(parsed.report);
  return run;
}

// A file the ports cannot be built from gives a usage exit whose message is the parse error.
// DamagedReportTest reads that message as if the tool had printed it.
ToolCommandRun RunCheck(const std::string& emulatorFile) {
  ToolCommandRun run;
  std::string error;
  auto ports = cli::MakeEmulatedPorts(emulatorFile, {}, StateFolderBeside(emulatorFile), error);
  if (!ports) {
    run.outcome = {cli::kExitUsage, {{"result", "failed"}, {"message", error}}};
    return run;
  }
  cli::CommandRecorder recorder;
  // Every command the check sends passes through the recorder on its way to the emulated ports.
  cli::RecordingPorts recording(*ports, recorder);
  EmbeddedResources resources;
  cli::TerminalHost host(resources);
  cli::ToolRun tool(recording, host, resources);
  const cli::Console console{true, stdout, nullptr};
  run.outcome = cli::RunCommand("check", tool, recording, console, cli::CommandOptions{});
  EXPECT_EQ(ports->Finish(), "");
  const nlohmann::json& reader = run.outcome.json["reader"];
  // Commands are only collected when the outcome names a reader. They are the ones sent to that
  // reader's disk path, from the start up to the recorder's current mark.
  if (reader.is_object()) {
    const std::u16string disk = Utf8ToUtf16(reader.value("diskPath", std::string()));
    run.commands = recorder.CommandsTo(disk, 0, recorder.Mark());
  }
  return run;
}

// The replayed outcome is brought into the recorded form first: a result derived from the exit
// status, and a null messageId when none is given. Only the listed keys are compared, in order,
// and the first mismatch is returned. A key missing on both sides reads as null on both and
// agrees.
std::string CheckDifference(const nlohmann::json& recorded, const cli::Outcome& replayed) {
  nlohmann::json replay = replayed.json;
  replay["result"] = replayed.exitStatus == cli::kExitSuccess ? "checked" : "failed";
  if (!replay.contains("messageId"))
    replay["messageId"] = nullptr;
  for (const char* key :
       {"result", "messageId", "message", "device", "image", "updateOffered", "progress"}) {
    const nlohmann::json want = recorded.value(key, nlohmann::json());
    const nlohmann::json got = replay.value(key, nlohmann::json());
    if (want != got)
      return std::string(key) + ": " + got.dump() + " where the recording has " + want.dump();
  }
  return {};
}

}  // namespace kq::testing
