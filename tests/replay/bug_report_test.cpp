// A report is untrusted input: whatever is wrong with it is refused with the key's path, in
// every place that reads one.
#include <gtest/gtest.h>

#include <functional>

#include "emulator/emulator_file.h"
#include "replay_support.h"

namespace kq::testing {
namespace {

using Json = nlohmann::json;

// Each test starts from a report that the report command made against an emulated reader of chip
// type 2 with nothing else set. The fixture owns both the scratch folder and that report.
class BugReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emulator file is written into the scratch folder first, and the report lands beside it
    // as report.json. The "from" tests below name it relative to that folder.
    made_ = MakeReport(folder_.Write("readers.json", R"({"readers": [{"chipType": 2}]})"),
                       folder_.Path("report.json"));
    // A fatal failure here skips the test body, so no test ever runs on an empty report.
    ASSERT_EQ(made_.outcome.exitStatus, 0);
  }

  ScratchFolder folder_;
  ReportRun made_;
};

// Writing the parsed report again must reproduce the file byte for byte, so the text format and
// the parser stay in step.
TEST_F(BugReportTest, TheTextReadsBackAsItWasWritten) {
  EXPECT_EQ(BugReportText(made_.report), made_.text);
  // One command a line, as the trace writes them.
  const std::string firstLine = "\n    {\"reader\":0,\"cdb\":\"d0 00 00 00 4d 50 e6 1d";
  EXPECT_NE(made_.text.find(firstLine), std::string::npos);
}

// A command without an answer must keep both its missing status and its failure text through
// writing and parsing.
TEST_F(BugReportTest, AnUnansweredCommandKeepsWhy) {
  BugReport report = made_.report;
  // With the status reset the command counts as unanswered, which is the only case where a failure
  // text is accepted (see FailureWithStatus).
  report.commands.front().status.reset();
  report.commands.front().failure = "gone";
  const BugReportResult parsed = ParseBugReport(BugReportText(report));
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_FALSE(parsed.report.commands.front().status);
  EXPECT_EQ(parsed.report.commands.front().failure, "gone");
}

// `error` is only a prefix: the tests compare the start of the message, so wording after the key's
// path may change.
struct Damage {
  const char* name;
  std::function<void(Json&)> change;
  const char* error;  // how the message begins
};

// Each change is applied to the JSON of the fixture's good report. Indexes rely on its layout:
// runs[0] is the list and runs[1] the check, and trace[0] is the list's first command.
const Damage kDamages[] = {
    {"NotAnObject", [](Json& r) { r = Json::array({r}); }, "top level: must be a JSON object"},
    {"UnknownKey", [](Json& r) { r["comment"] = "hi"; }, "comment: unknown key"},
    {"NoFormat", [](Json& r) { r.erase("format"); }, "format: must be \"kq4806-fwtool report\""},
    {"NewerFormat", [](Json& r) { r["formatVersion"] = 2; },
     "formatVersion: the report is of a newer format"},
    {"NoTool", [](Json& r) { r.erase("tool"); }, "tool: must be an object"},
    {"PlatformNumber", [](Json& r) { r["platform"]["os"] = 12; }, "platform.os: must be a text"},
    {"ChipTypeText", [](Json& r) { r["reader"]["chipType"] = "1"; },
     "reader.chipType: must be an integer from 0 to 255"},
    {"NoChipType", [](Json& r) { r["reader"].erase("chipType"); }, "reader.chipType: missing"},
    {"FlashRowOutOfTable", [](Json& r) { r["reader"]["flashId"] = 999; }, "reader.flashId: must"},
    {"ReaderKeyUnknown", [](Json& r) { r["reader"]["owner"] = "me"; }, "reader.owner: unknown key"},
    {"VendorIdLong", [](Json& r) { r["reader"]["vendorId"] = "e61d0"; },
     "reader.vendorId: must be four hex digits"},
    {"CheckResult", [](Json& r) { r["check"]["result"] = "fine"; }, "check.result: must be"},
    {"Progress",
     [](Json& r) {
       // The first element is valid and the second is one past the upper end, so the error must
       // name index 1.
       r["check"]["progress"] = {0, 101};
     },
     "check.progress[1]: must be an integer from 0 to 100"},
    {"RunsCountOff", [](Json& r) { r["runs"][1]["commands"] = 1; }, "runs: the runs hold"},
    {"RunsWithoutCheck", [](Json& r) { r["runs"][1]["command"] = "list"; },
     "runs: must hold the check's commands"},
    {"RunCommand", [](Json& r) { r["runs"][0]["command"] = "update"; },
     "runs[0].command: must be \"list\" or \"check\""},
    {"TraceNotArray", [](Json& r) { r["trace"] = "none"; }, "trace: must be an array"},
    {"CdbNotHex", [](Json& r) { r["trace"][1]["cdb"] = "d0 zz"; }, "trace[1].cdb: must be"},
    {"CdbTooLong",
     [](Json& r) {
       // "d0" followed by sixteen " 00" gives 17 well-formed bytes, so only their number can be
       // refused.
       std::string cdb = "d0";
       for (int i = 1; i < 17; ++i)
         cdb += " 00";
       r["trace"][1]["cdb"] = cdb;
     },
     "trace[1].cdb: must be"},
    {"CdbWithoutSpaces", [](Json& r) { r["trace"][0]["cdb"] = "d000"; }, "trace[0].cdb: must be"},
    {"Direction", [](Json& r) { r["trace"][0]["dir"] = "up"; }, "trace[0].dir: must be"},
    {"DataShort", [](Json& r) { r["trace"][0]["data"] = "00"; },
     "trace[0].data: must be the 20 data bytes"},
    {"DataMissing", [](Json& r) { r["trace"][0].erase("data"); }, "trace[0].data: missing"},
    {"DataOdd",
     [](Json& r) {
       // The length says one byte, but the text holds a single hex digit, half a byte. It is the
       // data's form that is refused, not its length.
       r["trace"][0]["length"] = 1;
       r["trace"][0]["data"] = "0";
     },
     "trace[0].data: must be"},
    {"LengthHuge", [](Json& r) { r["trace"][0]["length"] = 1 << 20; },
     "trace[0].length: must be an integer from 0 to 65535"},
    {"StatusRange", [](Json& r) { r["trace"][0]["status"] = 256; }, "trace[0].status: must be"},
    {"StatusMissing", [](Json& r) { r["trace"][0].erase("status"); }, "trace[0].status: missing"},
    {"FailureWithStatus", [](Json& r) { r["trace"][0]["failure"] = "gone"; },
     "trace[0].failure: only a command without an answer"},
    {"FailureUnknown",
     [](Json& r) {
       // A null status makes the entry unanswered, so a failure key is allowed there. Only its
       // unknown reason is wrong.
       r["trace"][0]["status"] = nullptr;
       r["trace"][0]["failure"] = "cosmic rays";
     },
     "trace[0].failure: must be"},
    {"TimeNegative", [](Json& r) { r["trace"][0]["t"] = -1; }, "trace[0].t: must be"},
    {"OtherReader", [](Json& r) { r["trace"][0]["reader"] = 1; }, "trace[0].reader: must be 0"},
    {"EntryKeyUnknown", [](Json& r) { r["trace"][2]["note"] = 1; }, "trace[2].note: unknown key"},
    // The configuration block's read (after the list's identify and the check's two), moved
    // far beyond what any reader holds.
    {"ReadBeyondStorage", [](Json& r) { r["trace"][3]["cdb"] = "e5 00 00 01 00 00 00 00 01"; },
     "trace[3].cdb: reads beyond the 16777216 bytes"},
};

// Combining the fixture with the parameter gives each damage a fresh good report to spoil.
class DamagedReportTest : public BugReportTest, public ::testing::WithParamInterface<Damage> {};

// One damaged text is read three ways: parsed directly as an emulator file, run through the check
// command, and named by another emulator file's "from". Every way must report the same key path.
TEST_P(DamagedReportTest, IsRefusedWithTheKeysPathWhereverItIsRead) {
  Json report = Json::parse(made_.text);
  GetParam().change(report);
  const std::string text = report.dump();
  const std::string expected = GetParam().error;

  // A report is accepted as an emulator file in its own right. The folder argument is where
  // relative names are resolved.
  const EmulatorFileResult direct = ParseEmulatorFile(text, folder_.Path(""));
  EXPECT_EQ(direct.error.substr(0, expected.size()), expected) << direct.error;

  const std::string damaged = folder_.Write("damaged.json", text);
  const ToolCommandRun emulated = RunCheck(damaged);
  // Damaged input ends the check as a usage error, and its message must contain the path-prefixed
  // error.
  EXPECT_EQ(emulated.outcome.exitStatus, cli::kExitUsage);
  EXPECT_NE(emulated.outcome.json["message"].get<std::string>().find(expected), std::string::npos)
      << emulated.outcome.json["message"];

  // Through "from" the error is nested. It starts with the referring key's path, then names the
  // damaged file and quotes the report's own error.
  const EmulatorFileResult from =
      ParseEmulatorFile(R"({"readers": [{"from": "damaged.json"}]})", folder_.Path(""));
  // 16 is the length of "readers[0].from:".
  EXPECT_EQ(from.error.substr(0, 16), "readers[0].from:") << from.error;
  EXPECT_NE(from.error.find(damaged + ": " + expected), std::string::npos) << from.error;
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedReportTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// The first text breaks off after a key; "invalid JSON at" is 15 characters. A repeated key is
// refused rather than letting one value win.
TEST_F(BugReportTest, BrokenJsonAndRepeatedKeysAreRefused) {
  EXPECT_EQ(ParseBugReport("{\"format\": ").error.substr(0, 15), "invalid JSON at");
  const std::string twice = "{\"format\": \"kq4806-fwtool report\", \"format\": \"x\"}";
  EXPECT_EQ(ParseBugReport(twice).error, "format: given twice");
}

// A reader given by "from" takes its chip type from the report, so setting it again is an error.
// An unreadable file and a non-text value are refused at the same key.
TEST_F(BugReportTest, FromTakesOnlyWhatTheReportLeavesOpen) {
  const EmulatorFileResult withChip = ParseEmulatorFile(
      R"({"readers": [{"from": "report.json", "chipType": 1}]})", folder_.Path(""));
  EXPECT_EQ(withChip.error, "readers[0].chipType: the report of \"from\" decides it: leave it out");
  const EmulatorFileResult missing =
      ParseEmulatorFile(R"({"readers": [{"from": "nowhere.json"}]})", folder_.Path(""));
  // 28 is the length of "readers[0].from: cannot read".
  EXPECT_EQ(missing.error.substr(0, 28), "readers[0].from: cannot read") << missing.error;
  const EmulatorFileResult notText =
      ParseEmulatorFile(R"({"readers": [{"from": 7}]})", folder_.Path(""));
  // 21 is the length of "readers[0].from: must".
  EXPECT_EQ(notText.error.substr(0, 21), "readers[0].from: must") << notText.error;
}

}  // namespace
}  // namespace kq::testing
