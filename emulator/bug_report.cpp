#include "emulator/bug_report.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "emulator/bug_report_reader.h"
#include "emulator/command_trace.h"
#include "emulator/duplicate_key_finder.h"

namespace kq {

namespace {

using Json = nlohmann::json;

std::string JsonSyntaxError(const nlohmann::json::parse_error& error) {
  const std::string what = PrintableText(error.what(), /*asciiOnly=*/true);
  constexpr std::string_view kPlace = "parse error at ";
  const auto place = what.find(kPlace);
  if (place == std::string::npos)
    return "invalid JSON: " + what;
  return "invalid JSON at " + what.substr(place + kPlace.size());
}

std::string TraceLine(const RecordedCommand& command) {
  TraceEntry entry;
  entry.cdb = command.cdb;
  entry.direction = command.direction;
  entry.length = static_cast<uint32_t>(command.data.size());
  entry.status = command.status;
  entry.timeMs = command.timeMs;
  entry.data = command.data;
  std::string line = FormatTraceLine(entry);
  if (!command.failure.empty())
    line.insert(line.size() - 1, ",\"failure\":" + Json(command.failure).dump());
  return line;
}

}  // namespace

bool LooksLikeBugReport(const nlohmann::json& root) {
  if (!root.is_object())
    return false;
  for (const char* own : {"format", "formatVersion", "trace", "runs", "check"}) {
    if (root.contains(own))
      return true;
  }
  return false;
}

BugReportResult BugReportFromJson(const nlohmann::json& root) {
  BugReportResult result;
  try {
    result.error = ReadBugReport(root, result.report);
  } catch (const std::exception& error) {
    result.error = std::string("cannot read the report: ") + error.what();
  }
  if (!result.ok())
    result.report = {};
  return result;
}

BugReportResult ParseBugReport(std::string_view text) {
  Json root;
  DuplicateKeyFinder duplicates;
  try {
    root = Json::parse(text.begin(), text.end(),
                       [&duplicates](int, Json::parse_event_t event, Json& parsed) {
                         return duplicates.OnEvent(event, parsed);
                       });
  } catch (const nlohmann::json::parse_error& error) {
    return {{}, JsonSyntaxError(error)};
  } catch (const std::exception& error) {
    return {{}, std::string("invalid JSON: ") + error.what()};
  }
  if (!duplicates.duplicate().empty())
    return {{}, PrintableText(duplicates.duplicate(), /*asciiOnly=*/false) + ": given twice"};
  return BugReportFromJson(root);
}

BugReportResult LoadBugReport(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return {{}, "cannot read " + path + " (" + error.message() + ")"};
  if (size > kMaxBugReportBytes)
    return {{}, path + ": larger than " + std::to_string(kMaxBugReportBytes) + " bytes"};
  std::string text(static_cast<std::size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(text.size()))
    return {{}, "cannot read " + path};
  return ParseBugReport(text);
}

std::string BugReportText(const BugReport& report) {
  const auto member = [](std::string_view name, const Json& value) {
    return "  \"" + std::string(name) +
           "\": " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  Json runs = Json::array();
  for (const RecordedRun& run : report.runs)
    runs.push_back({{"command", run.command}, {"commands", run.commands}});
  std::string text = "{\n";
  text += member("format", kBugReportFormat) + ",\n";
  text += member("formatVersion", kBugReportFormatVersion) + ",\n";
  text += member("tool", {{"version", report.toolVersion}}) + ",\n";
  text += member("platform", report.platform) + ",\n";
  text += member("anonymised", report.anonymised) + ",\n";
  text += member("reader", report.reader) + ",\n";
  text += member("check", report.check) + ",\n";
  text += member("runs", runs) + ",\n";
  text += "  \"trace\": [";
  for (std::size_t index = 0; index < report.commands.size(); ++index)
    text += (index == 0 ? "\n    " : ",\n    ") + TraceLine(report.commands[index]);
  text += report.commands.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

std::span<const RecordedCommand> CommandsOfRun(const BugReport& report, std::string_view command) {
  std::span<const RecordedCommand> found;
  std::size_t start = 0;
  for (const RecordedRun& run : report.runs) {
    const std::size_t end = std::min(start + run.commands, report.commands.size());
    if (run.command == command)
      found = std::span(report.commands).subspan(start, end - start);
    start = end;
  }
  return found;
}

}  // namespace kq
