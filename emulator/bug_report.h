#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/scsi_command.h"

namespace kq {

// A bug report, as `kq4806-fwtool report FILE` writes it: what a reader in the field was and
// what it answered, so that a developer can rebuild it as an emulated reader.
//
//   { "format": "kq4806-fwtool report", "formatVersion": 1,
//     "tool": {"version": "1.0.2.16"},
//     "platform": {"os": "Debian GNU/Linux", "version": "12 (bookworm)", "kernel": "6.1.0-18"},
//     "anonymised": false,
//     "reader": { ...the reader as `list --json` describes it... },
//     "check": {"result": "checked", "messageId": 104, "device": {...}, "image": {...}, ...},
//     "runs": [{"command": "list", "commands": 3}, {"command": "check", "commands": 812}],
//     "trace": [ {"reader":0,"cdb":"d0 00 ...","dir":"in","length":20,"status":0,"t":0,
//                 "data":"1de6..."}, ... ] }
//
// The trace holds the chosen reader's commands only, in the lines `--trace --trace-data`
// writes; a command the reader did not answer has status null and may say why ("failure").
// The runs cut the trace into the commands of `list` and those of `check`, in order.
inline constexpr std::string_view kBugReportFormat = "kq4806-fwtool report";
inline constexpr int kBugReportFormatVersion = 1;

// A report is untrusted input: a larger one is refused unread. A check of a reader whose every
// read is retried ten times on a part with 32-byte pages stays well below it.
inline constexpr std::size_t kMaxBugReportBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxRecordedCommands = 400'000;
// The longest data phase the tool sends: a 16-bit SPI transfer length.
inline constexpr std::size_t kMaxRecordedDataBytes = 65535;
inline constexpr std::size_t kMaxCdbBytes = 16;

// One command to the reader, as it came back to the tool.
struct RecordedCommand {
  std::vector<uint8_t> cdb;
  DataDirection direction = DataDirection::kNone;
  std::optional<uint8_t> status;  // nothing: the reader did not answer
  std::string failure;            // why it did not answer ("timeout", "gone"...), or empty
  double timeMs = 0;              // since the first command of the report
  std::vector<uint8_t> data;      // the data phase: what went out, or what came back

  bool Succeeded() const { return status == kScsiStatusGood; }
};

// The commands one command of the tool sent, in the order of the trace.
struct RecordedRun {
  std::string command;  // "list" or "check"
  std::size_t commands = 0;
};

struct BugReport {
  std::string toolVersion;
  // What the platform says of itself: "os", "version", and "kernel" or "build", "machine".
  std::map<std::string, std::string> platform;
  bool anonymised = false;
  // The reader's USB description and what discovery made of it, as `list --json` gives it.
  nlohmann::json reader = nlohmann::json::object();
  // The check's result: "result" ("checked" or "failed"), "messageId", "message", the "device"
  // and "image" versions, "updateOffered", "progress", "interrupted".
  nlohmann::json check = nlohmann::json::object();
  std::vector<RecordedRun> runs;
  std::vector<RecordedCommand> commands;
};

struct BugReportResult {
  BugReport report;
  // One line naming the key at fault, e.g. "trace[12].cdb: must be 1 to 16 bytes in hex";
  // empty on success.
  std::string error;
  bool ok() const { return error.empty(); }
};

// Whether a parsed JSON document claims to be a bug report (and not an emulator file): it has
// one of a report's own keys.
bool LooksLikeBugReport(const nlohmann::json& root);

// Checks every key and value of the document; unknown keys are refused with their path.
BugReportResult BugReportFromJson(const nlohmann::json& root);
BugReportResult ParseBugReport(std::string_view text);
BugReportResult LoadBugReport(const std::string& path);

// The report as a file: one line per command of the trace, so that it reads and diffs well.
std::string BugReportText(const BugReport& report);

// The commands of the last run of that command; empty when there is none.
std::span<const RecordedCommand> CommandsOfRun(const BugReport& report, std::string_view command);

}  // namespace kq
