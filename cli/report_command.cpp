#include "cli/report_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/command_recorder.h"
#include "cli/report_anonymiser.h"
#include "platform/common/platform_facts.h"
#include "ports/device_text.h"

namespace kq::cli {
namespace {

// What the report keeps of the check's result: the outcome, never a folder of this computer
// (a journal is named by its file alone).
nlohmann::json CheckResult(const Outcome& checked) {
  nlohmann::json result = {{"result", checked.exitStatus == kExitSuccess ? "checked" : "failed"}};
  const nlohmann::json& json = checked.json;
  for (const char* key :
       {"messageId", "message", "device", "image", "updateOffered", "progress", "interrupted"}) {
    if (json.contains(key))
      result[key] = json[key];
  }
  if (!result.contains("messageId"))
    result["messageId"] = nullptr;
  if (json.contains("journal") && json["journal"].is_string()) {
    result["journal"] =
        std::filesystem::path(json["journal"].get<std::string>()).filename().string();
  }
  return result;
}

std::string Label(const nlohmann::json& reader) {
  std::string label = "reader " + std::to_string(reader.value("index", 0));
  if (reader.contains("serial") && reader["serial"].is_string())
    label += " (serial " + reader["serial"].get<std::string>() + ")";
  return label;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string CheckWords(const nlohmann::json& check) {
  const std::string message = FirstLine(Normalised(check.value("message", std::string())));
  const nlohmann::json& id = check["messageId"];
  const std::string withMessage =
      id.is_number() ? "message " + std::to_string(id.get<int>()) + ", " + message : message;
  if (check["result"] == "failed")
    return "the check failed with " + withMessage;
  const nlohmann::json& device = check.value("device", nlohmann::json::object());
  return "the check read FW1 " + device.value("fw1Version", std::string("-")) + ", FW2 " +
         device.value("fw2Version", std::string("-")) + " and ended with " + withMessage;
}

Outcome Refused(std::string what, std::string advice) {
  Outcome outcome{kExitFailed, {{"result", "failed"}, {"message", what}}};
  outcome.what = std::move(what);
  return outcome.Advise(std::move(advice));
}

// Anonymises the report; refused when the serial number still shows in its text: one so short,
// or so like the other bytes, that it cannot be told apart from them.
std::optional<Outcome> Anonymise(BugReport& report, std::string& placeholder) {
  const nlohmann::json serial = report.reader.value("serial", nlohmann::json());
  placeholder = AnonymiseReport(report);
  if (!serial.is_string())
    return std::nullopt;
  const std::string where = WhereSerialShows(BugReportText(report), serial.get<std::string>());
  if (where.empty())
    return std::nullopt;
  return Refused(
      "the serial number " + serial.get<std::string>() + " still shows in the report (" + where +
          "): it is too short to be told apart from the other bytes; nothing was written",
      "send the report without --anonymise, or not at all");
}

// The report's file from before the reader is read: one that exists is kept unless --force;
// one that did not exist is made, and removed again unless the report is written into it.
class ReportFile {
 public:
  explicit ReportFile(std::string path) : path_(std::move(path)) {}
  ~ReportFile() {
    std::error_code ignored;
    if (created_ && !written_)
      std::filesystem::remove(path_, ignored);
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  std::optional<Outcome> Open(bool force) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path_, error);
    if (exists && !force) {
      return Refused(path_ + " exists; nothing was read or written",
                     "add --force to overwrite it, or name another file");
    }
    errno = 0;
    std::ofstream probe(path_, std::ios::binary | std::ios::app);
    if (!probe) {
      return Refused("cannot write " + path_ + " (" +
                         (errno != 0 ? std::strerror(errno) : "it cannot be opened") +
                         "); nothing was read",
                     "name a file in a directory you may write to");
    }
    created_ = !exists;
    return std::nullopt;
  }

  std::optional<Outcome> Write(const std::string& text) {
    errno = 0;
    std::ofstream stream(path_, std::ios::binary | std::ios::trunc);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.close();
    if (stream) {
      written_ = true;
      return std::nullopt;
    }
    return Refused("cannot write " + path_ + " (" +
                       (errno != 0 ? std::strerror(errno) : "the write failed") + ")",
                   "name a file in a directory you may write to");
  }

 private:
  std::string path_;
  bool created_ = false;
  bool written_ = false;
};

// What the list and the check did with the reader the check chose.
BugReport ReportOf(const Outcome& checked, const CommandRecorder& recorder, std::size_t listed) {
  BugReport report;
  report.toolVersion = KQ_VERSION_TEXT;
  report.platform = ReadPlatformFacts();
  report.reader = checked.json["reader"];
  report.check = CheckResult(checked);
  const std::u16string disk = Utf8ToUtf16(report.reader.value("diskPath", std::string()));
  const auto listCommands = recorder.CommandsTo(disk, 0, listed);
  const auto checkCommands = recorder.CommandsTo(disk, listed, recorder.Mark());
  report.runs = {{"list", listCommands.size()}, {"check", checkCommands.size()}};
  report.commands = listCommands;
  report.commands.insert(report.commands.end(), checkCommands.begin(), checkCommands.end());
  return report;
}

}  // namespace

Outcome RunReport(ToolPorts& ports, TerminalHost& host, const Resources& resources,
                  const Console& console, const CommandOptions& options) {
  ReportFile file(options.file);
  if (auto refused = file.Open(options.force))
    return *refused;
  CommandRecorder recorder;
  RecordingPorts recording(ports, recorder);
  ToolRun run(recording, host, resources, console.language);
  // The list and the check say nothing themselves: the report speaks for them.
  Console silent = console;
  silent.json = true;
  RunCommand("list", run, recording, silent, options);
  const std::size_t listed = recorder.Mark();
  const Outcome checked = RunCommand("check", run, recording, silent, options);
  if (!checked.json.contains("reader"))
    return checked;  // no reader to report on

  BugReport report = ReportOf(checked, recorder, listed);
  std::string placeholder;
  if (options.anonymise) {
    if (auto refused = Anonymise(report, placeholder))
      return *refused;
  }
  if (auto failed = file.Write(BugReportText(report)))
    return *failed;

  Say(console, Label(report.reader) + ": wrote the report to " + options.file + " (" +
                   std::to_string(report.commands.size()) + " commands; " +
                   CheckWords(report.check) + ")");
  if (options.anonymise && !placeholder.empty())
    Say(console, "the serial number reads " + placeholder + " in the report");
  Outcome outcome{kExitSuccess,
                  {{"file", options.file},
                   {"reader", report.reader},
                   {"check", report.check},
                   {"commands", report.commands.size()},
                   {"anonymised", report.anonymised}}};
  return outcome;
}

}  // namespace kq::cli
