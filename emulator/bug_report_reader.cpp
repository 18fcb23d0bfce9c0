#include "emulator/bug_report_reader.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "device/flash_part.h"
#include "ports/scsi_transport.h"

namespace kq {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxTextLength = 1024;
constexpr std::size_t kMaxRuns = 8;
constexpr std::size_t kMaxProgressSteps = 32;
constexpr uint64_t kMaxMessageId = 65535;
constexpr double kMaxTimeMs = 1e12;

// Error messages are one line of valid UTF-8, whatever the file holds.
std::string Printable(std::string_view text, bool asciiOnly) {
  std::string printable(text);
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (asciiOnly && byte >= 0x80))
      c = '?';
  }
  return printable;
}

std::optional<uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<uint8_t> HexByte(char high, char low) {
  const auto h = HexDigit(high);
  const auto l = HexDigit(low);
  if (!h || !l)
    return std::nullopt;
  return static_cast<uint8_t>(*h << 4 | *l);
}

// "e8 04 00 ...": bytes of two hex digits, one space between them.
std::optional<std::vector<uint8_t>> SpacedHexBytes(std::string_view text) {
  if (text.size() % 3 != 2)
    return std::nullopt;
  std::vector<uint8_t> bytes;
  for (std::size_t at = 0; at < text.size(); at += 3) {
    if (at + 2 < text.size() && text[at + 2] != ' ')
      return std::nullopt;
    const auto byte = HexByte(text[at], text[at + 1]);
    if (!byte)
      return std::nullopt;
    bytes.push_back(*byte);
  }
  return bytes;
}

// "1de6...": bytes of two hex digits, nothing between them.
std::optional<std::vector<uint8_t>> PackedHexBytes(std::string_view text) {
  if (text.size() % 2 != 0)
    return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const auto byte = HexByte(text[at], text[at + 1]);
    if (!byte)
      return std::nullopt;
    bytes.push_back(*byte);
  }
  return bytes;
}

std::optional<uint64_t> IntegerIn(const Json& value, uint64_t lowest, uint64_t highest) {
  if (!value.is_number_unsigned())
    return std::nullopt;
  const auto number = value.get<uint64_t>();
  if (number < lowest || number > highest)
    return std::nullopt;
  return number;
}

bool IsFailureName(std::string_view name) {
  constexpr std::array kFailures = {ScsiFailure::kNoAccess, ScsiFailure::kGone,
                                    ScsiFailure::kTimeout, ScsiFailure::kIoError,
                                    ScsiFailure::kRefused};
  return std::any_of(kFailures.begin(), kFailures.end(),
                     [&](ScsiFailure failure) { return name == ScsiFailureName(failure); });
}

// Walks a parsed report and keeps the first problem it meets, named by its key's path.
class ReportReader {
 public:
  bool ReadRoot(const Json& root, BugReport& report) {
    if (!root.is_object())
      return Fail("top level", "must be a JSON object: a report that kq4806-fwtool report wrote");
    if (!OnlyKeys(root, "",
                  {"format", "formatVersion", "tool", "platform", "anonymised", "reader", "check",
                   "runs", "trace"})) {
      return false;
    }
    const auto format = root.find("format");
    if (format == root.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kBugReportFormat) {
      return Fail("format", "must be \"" + std::string(kBugReportFormat) + "\"");
    }
    if (!ReadFormatVersion(root))
      return false;
    if (!ReadTool(Member(root, "tool"), report))
      return false;
    if (const auto platform = root.find("platform"); platform != root.end()) {
      if (!ReadPlatform(*platform, report.platform))
        return false;
    }
    if (const auto anonymised = root.find("anonymised"); anonymised != root.end()) {
      if (!anonymised->is_boolean())
        return Fail("anonymised", "must be true or false");
      report.anonymised = anonymised->get<bool>();
    }
    return ReadReader(Member(root, "reader"), report.reader) &&
           ReadCheck(Member(root, "check"), report.check) &&
           ReadTrace(Member(root, "trace"), report.commands) &&
           ReadRuns(Member(root, "runs"), report);
  }

  const std::string& error() const { return error_; }

 private:
  static const Json& Member(const Json& object, const char* name) {
    static const Json kMissing;
    const auto found = object.find(name);
    return found == object.end() ? kMissing : *found;
  }

  bool Fail(const std::string& key, const std::string& problem) {
    error_ = key + ": " + problem;
    return false;
  }

  static std::string Child(const std::string& key, std::string_view name) {
    const std::string printable = Printable(name, /*asciiOnly=*/false);
    return key.empty() ? printable : key + "." + printable;
  }

  bool OnlyKeys(const Json& object, const std::string& key,
                std::initializer_list<std::string_view> known) {
    for (const auto& [name, value] : object.items()) {
      if (std::find(known.begin(), known.end(), name) == known.end())
        return Fail(Child(key, name), "unknown key");
    }
    return true;
  }

  bool Text(const Json& value, const std::string& key, bool nullAllowed, std::string* text) {
    if (nullAllowed && value.is_null())
      return true;
    if (!value.is_string() || value.get_ref<const std::string&>().size() > kMaxTextLength) {
      return Fail(key, std::string("must be a text of at most ") + std::to_string(kMaxTextLength) +
                           " bytes" + (nullAllowed ? " or null" : ""));
    }
    if (text != nullptr)
      *text = value.get<std::string>();
    return true;
  }

  bool Flag(const Json& value, const std::string& key) {
    return value.is_boolean() || Fail(key, "must be true or false");
  }

  bool Integer(const Json& value, const std::string& key, uint64_t highest, bool nullAllowed) {
    if ((nullAllowed && value.is_null()) || IntegerIn(value, 0, highest))
      return true;
    return Fail(key, "must be an integer from 0 to " + std::to_string(highest) +
                         (nullAllowed ? " or null" : ""));
  }

  bool ReadFormatVersion(const Json& root) {
    const auto version = root.find("formatVersion");
    if (version == root.end())
      return Fail("formatVersion", "missing: the report's format version, 1");
    if (version->is_number_unsigned() && version->get<uint64_t>() > kBugReportFormatVersion) {
      return Fail("formatVersion", "the report is of a newer format than this tool reads (" +
                                       std::to_string(kBugReportFormatVersion) +
                                       "): use a newer kq4806-fwtool");
    }
    if (!IntegerIn(*version, kBugReportFormatVersion, kBugReportFormatVersion))
      return Fail("formatVersion", "must be " + std::to_string(kBugReportFormatVersion));
    return true;
  }

  bool ReadTool(const Json& tool, BugReport& report) {
    if (!tool.is_object())
      return Fail("tool", "must be an object with the tool's \"version\"");
    if (!OnlyKeys(tool, "tool", {"version"}))
      return false;
    return Text(Member(tool, "version"), "tool.version", false, &report.toolVersion);
  }

  bool ReadPlatform(const Json& platform, std::map<std::string, std::string>& facts) {
    if (!platform.is_object())
      return Fail("platform", "must be an object");
    if (!OnlyKeys(platform, "platform", {"os", "version", "kernel", "build", "machine"}))
      return false;
    for (const auto& [name, value] : platform.items()) {
      if (!Text(value, Child("platform", name), false, &facts[name]))
        return false;
    }
    return true;
  }

  bool UsbId(const Json& value, const std::string& key) {
    if (value.is_null())
      return true;
    const bool fourHexDigits = value.is_string() &&
                               value.get_ref<const std::string&>().size() == 4 &&
                               PackedHexBytes(value.get_ref<const std::string&>()).has_value();
    return fourHexDigits || Fail(key, "must be four hex digits, e.g. \"e61d\", or null");
  }

  bool ReadReader(const Json& reader, Json& description) {
    if (!reader.is_object())
      return Fail("reader", "must be an object: the reader as `list --json` describes it");
    if (!OnlyKeys(
            reader, "reader",
            {"index", "device", "diskPath", "blockDevice", "usbLocation", "vendorId", "productId",
             "serial", "storage", "flashPart", "flashId", "chipType", "accessMode", "busy"})) {
      return false;
    }
    if (!reader.contains("chipType"))
      return Fail("reader.chipType", "missing: the chip type the controller reported");
    for (const auto& [name, value] : reader.items()) {
      const std::string key = Child("reader", name);
      bool fine = true;
      if (name == "index") {
        fine = Integer(value, key, 1000, false);
      } else if (name == "device" || name == "diskPath" || name == "blockDevice") {
        fine = Text(value, key, false, nullptr);
      } else if (name == "usbLocation" || name == "serial" || name == "flashPart") {
        fine = Text(value, key, true, nullptr);
      } else if (name == "vendorId" || name == "productId") {
        fine = UsbId(value, key);
      } else if (name == "storage") {
        fine = value.is_null() || value == "spi" || value == "sectors" ||
               Fail(key, "must be \"spi\", \"sectors\" or null");
      } else if (name == "flashId") {
        fine = Integer(value, key, kFlashPartCount - 1, true);
      } else if (name == "chipType" || name == "accessMode") {
        fine = Integer(value, key, 255, false);
      } else if (name == "busy") {
        fine = Flag(value, key);
      }
      if (!fine)
        return false;
    }
    description = reader;
    return true;
  }

  bool Versions(const Json& versions, const std::string& key) {
    if (!versions.is_object())
      return Fail(key, "must be an object with \"fw1Version\" and \"fw2Version\"");
    if (!OnlyKeys(versions, key, {"fw1Version", "fw2Version"}))
      return false;
    for (const auto& [name, value] : versions.items()) {
      if (!Text(value, Child(key, name), false, nullptr))
        return false;
    }
    return true;
  }

  bool Progress(const Json& progress, const std::string& key) {
    if (!progress.is_array() || progress.size() > kMaxProgressSteps) {
      return Fail(
          key, "must be an array of at most " + std::to_string(kMaxProgressSteps) + " percentages");
    }
    for (std::size_t index = 0; index < progress.size(); ++index) {
      if (!Integer(progress[index], key + "[" + std::to_string(index) + "]", 100, false))
        return false;
    }
    return true;
  }

  bool ReadCheck(const Json& check, Json& result) {
    if (!check.is_object())
      return Fail("check", "must be an object: the check's result");
    if (!OnlyKeys(check, "check",
                  {"result", "messageId", "message", "device", "image", "updateOffered", "progress",
                   "interrupted", "journal"})) {
      return false;
    }
    const Json& outcome = Member(check, "result");
    if (outcome != "checked" && outcome != "failed")
      return Fail("check.result", "must be \"checked\" or \"failed\"");
    for (const auto& [name, value] : check.items()) {
      const std::string key = Child("check", name);
      bool fine = true;
      if (name == "messageId") {
        fine = Integer(value, key, kMaxMessageId, true);
      } else if (name == "message" || name == "journal") {
        fine = Text(value, key, false, nullptr);
      } else if (name == "device" || name == "image") {
        fine = Versions(value, key);
      } else if (name == "updateOffered" || name == "interrupted") {
        fine = Flag(value, key);
      } else if (name == "progress") {
        fine = Progress(value, key);
      }
      if (!fine)
        return false;
    }
    result = check;
    return true;
  }

  bool ReadRuns(const Json& runs, BugReport& report) {
    if (!runs.is_array() || runs.empty() || runs.size() > kMaxRuns) {
      return Fail("runs", "must be an array of 1 to " + std::to_string(kMaxRuns) +
                              " runs, e.g. [{\"command\": \"check\", \"commands\": 812}]");
    }
    std::size_t total = 0;
    for (std::size_t index = 0; index < runs.size(); ++index) {
      const std::string key = "runs[" + std::to_string(index) + "]";
      const Json& run = runs[index];
      if (!run.is_object())
        return Fail(key, "must be an object with \"command\" and \"commands\"");
      if (!OnlyKeys(run, key, {"command", "commands"}))
        return false;
      const Json& command = Member(run, "command");
      if (command != "list" && command != "check")
        return Fail(key + ".command", "must be \"list\" or \"check\"");
      const auto count = IntegerIn(Member(run, "commands"), 0, kMaxRecordedCommands);
      if (!count) {
        return Fail(key + ".commands",
                    "must be an integer from 0 to " + std::to_string(kMaxRecordedCommands));
      }
      report.runs.push_back({command.get<std::string>(), static_cast<std::size_t>(*count)});
      total += static_cast<std::size_t>(*count);
    }
    if (total != report.commands.size()) {
      return Fail("runs", "the runs hold " + std::to_string(total) + " commands, the trace " +
                              std::to_string(report.commands.size()));
    }
    const bool hasCheck =
        std::any_of(report.runs.begin(), report.runs.end(),
                    [](const RecordedRun& run) { return run.command == "check"; });
    return hasCheck || Fail("runs", "must hold the check's commands");
  }

  bool ReadTrace(const Json& trace, std::vector<RecordedCommand>& commands) {
    if (!trace.is_array() || trace.size() > kMaxRecordedCommands) {
      return Fail("trace", "must be an array of at most " + std::to_string(kMaxRecordedCommands) +
                               " commands");
    }
    commands.reserve(trace.size());
    for (std::size_t index = 0; index < trace.size(); ++index) {
      if (!ReadCommand(trace[index], "trace[" + std::to_string(index) + "]",
                       commands.emplace_back())) {
        return false;
      }
    }
    return true;
  }

  bool ReadDirection(const Json& value, const std::string& key, DataDirection& direction) {
    if (value == "in") {
      direction = DataDirection::kIn;
    } else if (value == "out") {
      direction = DataDirection::kOut;
    } else if (value == "none") {
      direction = DataDirection::kNone;
    } else {
      return Fail(key, "must be \"in\", \"out\" or \"none\"");
    }
    return true;
  }

  bool ReadCommand(const Json& entry, const std::string& key, RecordedCommand& command) {
    if (!entry.is_object())
      return Fail(key, "must be an object: one command of the trace");
    if (!OnlyKeys(entry, key,
                  {"reader", "cdb", "dir", "length", "status", "t", "data", "failure"})) {
      return false;
    }
    if (const auto reader = entry.find("reader"); reader != entry.end()) {
      if (!IntegerIn(*reader, 0, 0))
        return Fail(key + ".reader", "must be 0: a report holds the commands of one reader");
    }
    const Json& cdb = Member(entry, "cdb");
    const auto cdbBytes =
        cdb.is_string() ? SpacedHexBytes(cdb.get_ref<const std::string&>()) : std::nullopt;
    if (!cdbBytes || cdbBytes->size() > kMaxCdbBytes) {
      return Fail(key + ".cdb", "must be 1 to " + std::to_string(kMaxCdbBytes) +
                                    " bytes in hex, one space between them, e.g. \"e8 04 00\"");
    }
    command.cdb = *cdbBytes;
    if (!ReadDirection(Member(entry, "dir"), key + ".dir", command.direction))
      return false;
    const auto length = IntegerIn(Member(entry, "length"), 0, kMaxRecordedDataBytes);
    if (!length) {
      return Fail(key + ".length",
                  "must be an integer from 0 to " + std::to_string(kMaxRecordedDataBytes));
    }
    if (command.direction == DataDirection::kNone && *length != 0)
      return Fail(key + ".length", "must be 0 for a command without data");
    if (!ReadStatus(entry, key, command) || !ReadTime(entry, key, command))
      return false;
    return ReadData(entry, key, static_cast<std::size_t>(*length), command);
  }

  bool ReadStatus(const Json& entry, const std::string& key, RecordedCommand& command) {
    const auto status = entry.find("status");
    if (status == entry.end())
      return Fail(key + ".status", "missing: the SCSI status, or null for no answer");
    if (!status->is_null()) {
      const auto value = IntegerIn(*status, 0, 255);
      if (!value)
        return Fail(key + ".status", "must be an integer from 0 to 255, or null for no answer");
      command.status = static_cast<uint8_t>(*value);
    }
    if (const auto failure = entry.find("failure"); failure != entry.end()) {
      if (command.status) {
        return Fail(key + ".failure",
                    "only a command without an answer (status null) has a failure");
      }
      if (!failure->is_string() || !IsFailureName(failure->get_ref<const std::string&>())) {
        return Fail(key + ".failure",
                    "must be \"no access\", \"gone\", \"no answer in time\", \"I/O error\" or "
                    "\"refused by the system\"");
      }
      command.failure = failure->get<std::string>();
    }
    return true;
  }

  bool ReadTime(const Json& entry, const std::string& key, RecordedCommand& command) {
    const auto time = entry.find("t");
    if (time == entry.end())
      return true;
    if (!time->is_number() || !(time->get<double>() >= 0) || time->get<double>() > kMaxTimeMs)
      return Fail(key + ".t", "must be the milliseconds since the first command (0 or more)");
    command.timeMs = time->get<double>();
    return true;
  }

  bool ReadData(const Json& entry, const std::string& key, std::size_t length,
                RecordedCommand& command) {
    const auto data = entry.find("data");
    if (data == entry.end()) {
      if (length != 0)
        return Fail(key + ".data", "missing: the " + std::to_string(length) + " data bytes");
      return true;
    }
    const auto bytes =
        data->is_string() ? PackedHexBytes(data->get_ref<const std::string&>()) : std::nullopt;
    if (!bytes || bytes->size() != length) {
      return Fail(key + ".data", "must be the " + std::to_string(length) +
                                     " data bytes (\"length\") in hex, without spaces");
    }
    command.data = *bytes;
    return true;
  }

  std::string error_;
};

}  // namespace

std::string PrintableText(std::string_view text, bool asciiOnly) {
  return Printable(text, asciiOnly);
}

std::string ReadBugReport(const nlohmann::json& root, BugReport& report) {
  ReportReader reader;
  return reader.ReadRoot(root, report) ? std::string() : reader.error();
}

}  // namespace kq
