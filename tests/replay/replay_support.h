#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "emulator/bug_report.h"

namespace kq::testing {

// A folder of its own for one test, removed again at its end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Write(const std::string& name, const std::string& text) const;
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadText(const std::string& path);

// What one command of the tool did: its outcome, and the commands it sent to the reader it
// named.
struct ToolCommandRun {
  cli::Outcome outcome;
  std::vector<RecordedCommand> commands;
};

// `kq4806-fwtool --emulate FILE report REPORT [--anonymise]`: the outcome, and the report it
// wrote (empty when it wrote none).
struct ReportRun {
  cli::Outcome outcome;
  BugReport report;
  std::string text;
};
ReportRun MakeReport(const std::string& emulatorFile, const std::string& reportFile,
                     bool anonymise = false);

// `kq4806-fwtool --emulate FILE check`, with every command it sent recorded. FILE may be a
// report. A file the emulator refuses gives the exit status 2 and the error as the outcome's
// "message".
ToolCommandRun RunCheck(const std::string& emulatorFile);

// Whether a check gave the same result as the recorded one: the outcome, the message, the
// versions it read and whether it offered the update. Empty when it did, else what differs.
std::string CheckDifference(const nlohmann::json& recorded, const cli::Outcome& replayed);

}  // namespace kq::testing
