#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cli/commands.h"
#include "res/embedded_resources.h"

namespace kq::cli {

namespace fs = std::filesystem;

// Commands of the tool run in this process, each on the hardware an emulator file describes,
// with a state directory of the test's own.
class CliOnEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    // Of this process and test alone: test programs of other checkouts may run at the same time.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("kq_cli_" + std::to_string(getpid()) + "_" +
                                        test->test_suite_name() + "_" + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Runs one command on the hardware the emulator file describes, as `--json` does.
  Outcome Run(const std::string& emulatorJson, const std::string& command, bool yes = true,
              const std::string& dumpFile = {}) {
    CommandOptions options;
    options.assumeYes = yes;
    options.file = dumpFile;
    return Run(emulatorJson, command, options);
  }

  // With `confirm` empty, nobody can be asked (standard input is no terminal).
  Outcome Run(
      const std::string& emulatorJson, const std::string& command, const CommandOptions& options,
      std::function<bool(const std::string&)> confirm = [](const std::string&) { return false; },
      bool traceData = false) {
    std::string error;
    auto ports = MakeEmulatedPorts(WriteFile("readers.json", emulatorJson),
                                   TraceRequest{(dir_ / "trace.jsonl").string(), traceData},
                                   (dir_ / "state").string(), error);
    EXPECT_TRUE(ports) << error;
    if (!ports)
      return {};
    EmbeddedResources resources;
    Console console{true, stdout, std::move(confirm)};
    console.given = given_;
    console.choose = choose_;
    Outcome outcome;
    if (options.all) {
      outcome = RunUpdateAll(*ports, resources, console, options, {});
    } else {
      TerminalHost host(resources);
      ToolRun run(*ports, host, resources);
      outcome = RunCommand(command, run, *ports, console, options);
    }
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
  // What every command of the test is given besides: the options a suggested command carries,
  // and how a person picks from a list (nobody, unless a test says).
  GivenOptions given_;
  std::function<std::optional<std::size_t>(const std::string&, const std::vector<std::string>&)>
      choose_;
};

}  // namespace kq::cli
