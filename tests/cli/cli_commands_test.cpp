#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/commands.h"
#include "res/embedded_resources.h"

namespace kq::cli {
namespace {

namespace fs = std::filesystem;

class CliOnEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("kq_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }

  // Runs one command on the hardware the emulator file describes, as `--json` does.
  Outcome Run(const std::string& emulatorJson, const std::string& command, bool yes = true,
              const std::string& dumpFile = {}) {
    std::string error;
    auto ports =
        MakeEmulatedPorts(WriteFile("readers.json", emulatorJson), (dir_ / "trace.jsonl").string(),
                          (dir_ / "state").string(), error);
    EXPECT_TRUE(ports) << error;
    if (!ports)
      return {};
    EmbeddedResources resources;
    TerminalHost host(resources, TerminalHost::Style::kSilent, stdout);
    ToolRun run(*ports, host, resources);
    const Console console{true, stdout, [](const std::string&) { return false; }};
    const Outcome outcome =
        RunCommand(command, run, *ports, console, CommandOptions{yes, dumpFile});
    EXPECT_EQ(ports->Finish(), "");
    return outcome;
  }

  static std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string TraceText() {
    std::ifstream in(dir_ / "trace.jsonl");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

constexpr const char* kOldReader =
    R"({"readers":[{"chipType":1,"flash":{"row":61},"firmware":"old","persist":"r0.bin"}]})";

TEST_F(CliOnEmulator, CheckUpdateAndCheckAgainAcrossRuns) {
  const Outcome check = Run(kOldReader, "check");
  EXPECT_EQ(check.exitStatus, kExitSuccess);
  EXPECT_EQ(check.json["updateOffered"], true);
  EXPECT_EQ(check.json["messageId"], 104);
  EXPECT_EQ(check.json["device"]["fw2Version"], "201712070001");
  EXPECT_EQ(check.json["image"]["fw2Version"], "201805010001");
  EXPECT_EQ(check.json["progress"], nlohmann::json({0, 10, 30, 55, 80, 100}));

  const Outcome update = Run(kOldReader, "update");
  EXPECT_EQ(update.exitStatus, kExitSuccess);
  EXPECT_EQ(update.json, nlohmann::json({{"result", "updated"},
                                         {"messageId", 528},
                                         {"writeLength", 67584},
                                         {"progress", {0, 10, 40, 50, 60, 70, 80}}}));

  const Outcome again = Run(kOldReader, "check");
  EXPECT_EQ(again.json["messageId"], 105);
  EXPECT_EQ(again.json["updateOffered"], false);
  const Outcome noUpdate = Run(kOldReader, "update");
  EXPECT_EQ(noUpdate.exitStatus, kExitSuccess);
  EXPECT_EQ(noUpdate.json, nlohmann::json({{"result", "up-to-date"}, {"messageId", 105}}));
}

TEST_F(CliOnEmulator, UpdateWithoutConfirmationWritesNothing) {
  const Outcome update = Run(kOldReader, "update", /*yes=*/false);
  EXPECT_EQ(update.exitStatus, kExitFailed);
  EXPECT_EQ(update.json["result"], "cancelled");
  EXPECT_EQ(TraceText().find("\"cdb\":\"e7"), std::string::npos);
  EXPECT_EQ(Run(kOldReader, "check").json["messageId"], 104);
}

TEST_F(CliOnEmulator, FailuresCarryTheirMessageIdAndProgress) {
  const Outcome unreadable = Run(
      R"({"readers":[{"chipType":2,"faults":[{"opcode":"e5","after":0,"count":10}]}]})", "check");
  EXPECT_EQ(unreadable.exitStatus, kExitFailed);
  EXPECT_EQ(unreadable.json["result"], "failed");
  EXPECT_EQ(unreadable.json["messageId"], 445);
  EXPECT_EQ(unreadable.json["message"], "EEPROM read failure!");
  EXPECT_EQ(unreadable.json["progress"], nlohmann::json({0, 10}));

  const Outcome none = Run(R"({"readers":[],"otherUsbDevices":2})", "check");
  EXPECT_EQ(none.exitStatus, kExitFailed);
  EXPECT_EQ(none.json["messageId"], 109);
}

TEST_F(CliOnEmulator, ListDumpAndImage) {
  const Outcome list =
      Run(R"({"readers":[{"chipType":1,"flash":{"row":17}},{"chipType":2}],"otherUsbDevices":1})",
          "list");
  ASSERT_EQ(list.json["readers"].size(), 2u);
  EXPECT_EQ(list.json["readers"][0]["flashId"], 17);
  EXPECT_EQ(list.json["readers"][0]["accessMode"], 3);
  EXPECT_EQ(list.json["readers"][1]["flashId"], nullptr);
  EXPECT_EQ(list.json["readers"][1]["accessMode"], 7);

  const std::string dump = (dir_ / "dump.bin").string();
  const Outcome dumped = Run(kOldReader, "dump", true, dump);
  EXPECT_EQ(dumped.json["length"], 67584);
  EXPECT_EQ(fs::file_size(dump), 67584u);

  const Outcome image = Run(kOldReader, "image");
  EXPECT_EQ(image.json, nlohmann::json({{"length", 67072},
                                        {"fw1Length", 26112},
                                        {"fw2Length", 40448},
                                        {"fw1Version", "201805010001"},
                                        {"fw2Version", "201805010001"}}));
}

// An update keeps what the reader held as a backup; `restore` writes it back as it stands, also
// to a reader that lost everything, with the same erase, write, read-back and compare.
TEST_F(CliOnEmulator, BackupsAreListedAndRestored) {
  ASSERT_EQ(Run(kOldReader, "update").exitStatus, kExitSuccess);
  const Outcome backups = Run(kOldReader, "backups");
  ASSERT_EQ(backups.json["backups"].size(), 1u);
  const std::string backup = backups.json["backups"][0]["file"].get<std::string>();
  EXPECT_EQ(backups.json["backups"][0]["serial"], "QUINTRELMP000000001");
  EXPECT_EQ(backups.json["backups"][0]["length"], 67584);

  constexpr const char* kBlankReader =
      R"({"readers":[{"chipType":1,"flash":{"row":61},"firmware":"blank","persist":"b.bin"}]})";
  const Outcome restored = Run(kBlankReader, "restore", true, backup);
  EXPECT_EQ(restored.exitStatus, kExitSuccess) << restored.json.dump();
  EXPECT_EQ(restored.json["result"], "restored");
  const std::string flash = ReadText(dir_ / "b.bin");
  EXPECT_EQ(flash.substr(0, 67584), ReadText(backup));
  // The reader holds the old firmware it was backed up with.
  EXPECT_EQ(Run(kBlankReader, "check").json["device"]["fw2Version"], "201712070001");
}

TEST_F(CliOnEmulator, RestoreRefusesAFileThatIsNoImageOfAReaderAndWritesNothing) {
  const std::string garbage = WriteFile("garbage.bin", std::string(67584, 'x'));
  const std::string blank = WriteFile("blank.bin", std::string(67584, '\xff'));
  ASSERT_EQ(Run(kOldReader, "dump", true, (dir_ / "dump.bin").string()).exitStatus, kExitSuccess);
  const std::string shortened = WriteFile("short.bin", ReadText(dir_ / "dump.bin").substr(0, 60000));
  for (const std::string& file : {garbage, blank, shortened, (dir_ / "missing.bin").string()}) {
    const Outcome refused = Run(kOldReader, "restore", true, file);
    EXPECT_EQ(refused.exitStatus, kExitFailed) << file;
    EXPECT_NE(refused.json["message"].get<std::string>().find("nothing was written"),
              std::string::npos)
        << refused.json.dump();
    EXPECT_EQ(TraceText().find("\"cdb\":\"e7"), std::string::npos) << file;
  }
  EXPECT_EQ(Run(kOldReader, "check").json["messageId"], 104);
}

TEST_F(CliOnEmulator, BadEmulatorFileNamesTheKey) {
  std::string error;
  auto ports = MakeEmulatedPorts(WriteFile("bad.json", R"({"readers":[{"flash":{"row":99}}]})"), "",
                                 (dir_ / "state").string(), error);
  EXPECT_FALSE(ports);
  EXPECT_NE(error.find("readers[0].flash.row"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kq::cli
