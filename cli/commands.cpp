#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "image/config_identity.h"
#include "image/stored_image.h"
#include "image/write_image.h"
#include "ports/device_text.h"
#include "procedures/procedure_steps.h"

namespace kq::cli {
namespace {

// Three address bytes reach 16 MiB of SPI flash; no image file of a reader is larger.
constexpr uintmax_t kMaxImageFileBytes = 16 * 1024 * 1024;

void Say(const Console& console, const std::string& line) {
  if (!console.json)
    std::fprintf(console.out, "%s\n", line.c_str());
}

void SayError(const Console& console, const std::string& line) {
  if (!console.json)
    std::fprintf(stderr, "%s\n", line.c_str());
}

nlohmann::json ReaderJson(int32_t index, const DeviceRecord& reader) {
  nlohmann::json flashId = nullptr;
  if (reader.flashId != kNoFlashId)
    flashId = reader.flashId;
  return {{"index", index},
          {"diskPath", Utf16ToUtf8(DeviceTextView(reader.diskPath))},
          {"chipType", reader.chipType},
          {"accessMode", reader.accessMode},
          {"flashId", flashId}};
}

std::string ReaderLine(int32_t index, const DeviceRecord& reader) {
  std::string line = "reader " + std::to_string(index) + ": " +
                     Utf16ToUtf8(DeviceTextView(reader.diskPath)) + ", chip type " +
                     std::to_string(reader.chipType) + ", access mode " +
                     std::to_string(reader.accessMode);
  if (reader.flashId != kNoFlashId)
    line += ", flash part " + std::to_string(reader.flashId);
  return line;
}

// The detection of the desktop tool: the carried image, then at least one reader. Nothing when
// both are there, else the failure to report.
std::optional<Outcome> Detect(ToolRun& run, ToolPorts& ports) {
  if (!run.LoadImage())
    return run.Failure(0, "Load SNF failed!");
  DeviceList& readers = run.FindReaders();
  const bool found = readers.count >= 1;
  FreeDeviceList(readers);  // the check enumerates again by itself
  if (found)
    return std::nullopt;
  Outcome outcome = run.Failure(msg::kConnectDevice);
  if (const std::string problem = ports.AccessProblem(); !problem.empty()) {
    outcome.json["message"] = outcome.json["message"].get<std::string>() + " (" + problem + ")";
  }
  return outcome;
}

// What a user can do about a reader without the signature and without a journal.
std::string NewChipAdvice(ToolPorts& ports) {
  return "the reader holds no signed firmware and no journal of an interrupted update names "
         "it; if it held the tool's firmware before, write a backup back with "
         "`kq4806-fwtool restore FILE` (`kq4806-fwtool backups` lists them, kept in " +
         ports.Records().BackupFolder() + ")";
}

// Detection and check: nothing when the check read the first reader, else the failure.
std::optional<Outcome> DetectAndCheck(ToolRun& run, ToolPorts& ports, const Console& console) {
  if (auto failed = Detect(run, ports))
    return failed;
  const MessageId failure = run.Check();
  for (const std::string& note : run.State().recoveryNotes)
    SayError(console, note);
  if (failure == 0)
    return std::nullopt;
  Outcome outcome = run.Failure(failure);
  if (failure == msg::kNewChip)
    outcome.json["advice"] = NewChipAdvice(ports);
  return outcome;
}

// A failed update or restore: the reader may be half written, and the journal says how to go on.
Outcome WriteFailure(ToolRun& run, const Console& console, MessageId failure) {
  for (const std::string& note : run.State().recoveryNotes)
    SayError(console, note);
  Outcome outcome = run.Failure(failure);
  if (failure != msg::kJournalFailed && failure != msg::kNotTheCheckedReader &&
      !IsBusyFailure(failure)) {
    outcome.json["advice"] =
        "keep the reader plugged in and run `kq4806-fwtool update` again: the journal of this "
        "update lets any later run finish it";
  }
  return outcome;
}

std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return "cannot read " + path + " (" + error.message() + ")";
  if (size > kMaxImageFileBytes)
    return path + ": larger than any reader's storage";
  bytes.resize(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()))
    return "cannot read " + path;
  return {};
}

nlohmann::json Versions(const std::string& fw1, const std::string& fw2) {
  return {{"fw1Version", fw1}, {"fw2Version", fw2}};
}

}  // namespace

Outcome RunList(ToolRun& run, ToolPorts& ports, const Console& console) {
  DeviceList& readers = run.FindReaders();
  Outcome outcome{kExitSuccess, {{"readers", nlohmann::json::array()}}};
  for (int32_t i = 0; i < readers.count; ++i) {
    outcome.json["readers"].push_back(ReaderJson(i, readers.records[i]));
    Say(console, ReaderLine(i, readers.records[i]));
  }
  if (readers.count < 1) {
    Say(console, "no card reader found");
    if (const std::string problem = ports.AccessProblem(); !problem.empty()) {
      outcome.json["accessProblem"] = problem;
      Say(console, problem);
    }
  }
  FreeDeviceList(readers);
  return outcome;
}

namespace {

// The check's findings, and the version report's verdict on them.
struct CheckFindings {
  std::optional<Outcome> failure;
  MessageId report = 0;
  std::vector<int> progress;
};

CheckFindings CheckAndReport(ToolRun& run, ToolPorts& ports, const Console& console) {
  CheckFindings findings;
  if ((findings.failure = DetectAndCheck(run, ports, console)))
    return findings;
  findings.progress = run.Host().Progress();
  findings.report = run.Report();
  if (findings.report == 0)
    findings.failure = run.Failure(0, "FW version error");
  return findings;
}

}  // namespace

Outcome RunCheck(ToolRun& run, ToolPorts& ports, const Console& console) {
  const CheckFindings findings = CheckAndReport(run, ports, console);
  if (findings.failure)
    return *findings.failure;
  const ToolState& state = run.State();
  const FoundJournal* journal =
      state.checked && state.checked->journal ? &*state.checked->journal : nullptr;
  if (journal != nullptr) {
    Say(console, "an earlier update of this reader was interrupted (journal " + journal->path +
                     "); run `kq4806-fwtool update` to finish it");
  } else {
    Say(console,
        "reader firmware:  FW1 " + state.deviceFw1Version + ", FW2 " + state.deviceFw2Version);
  }
  Say(console, "carried firmware: FW1 " + state.imageFw1Version + ", FW2 " + state.imageFw2Version);
  const bool offered = findings.report == msg::kOldFirmware || journal != nullptr;
  if (journal == nullptr)
    Say(console, offered ? "the update is offered (run: update)" : "no update needed");
  Outcome outcome{kExitSuccess,
                  {{"device", Versions(state.deviceFw1Version, state.deviceFw2Version)},
                   {"image", Versions(state.imageFw1Version, state.imageFw2Version)},
                   {"updateOffered", offered},
                   {"messageId", findings.report},
                   {"progress", findings.progress}}};
  if (journal != nullptr) {
    outcome.json["interrupted"] = true;
    outcome.json["journal"] = journal->path;
  }
  return outcome;
}

Outcome RunUpdate(ToolRun& run, ToolPorts& ports, const Console& console, bool assumeYes) {
  const CheckFindings findings = CheckAndReport(run, ports, console);
  if (findings.failure)
    return *findings.failure;
  if (findings.report != msg::kOldFirmware && findings.report != msg::kInterruptedUpdate) {
    Say(console, "no update needed");
    return {kExitSuccess, {{"result", "up-to-date"}, {"messageId", findings.report}}};
  }
  const std::string question = "Write firmware FW2 " + run.State().imageFw2Version +
                               " to the reader? Keep it plugged in until the update ends.";
  if (!assumeYes && (console.confirm == nullptr || !console.confirm(question))) {
    Say(console, "update cancelled: nothing was written");
    return {kExitFailed, {{"result", "cancelled"}, {"message", "update cancelled"}}};
  }
  const std::size_t writeLength = WriteImageLength(run.State().programImage);
  if (const MessageId failure = run.Update(); failure != 0)
    return WriteFailure(run, console, failure);
  return {kExitSuccess,
          {{"result", "updated"},
           {"messageId", msg::kUpdateComplete},
           {"writeLength", writeLength},
           {"progress", run.Host().Progress()}}};
}

Outcome RunDump(ToolRun& run, ToolPorts& ports, const Console& console, const std::string& file) {
  if (auto failed = DetectAndCheck(run, ports, console))
    return *failed;
  const FirmwareImage& image = run.State().deviceImage;
  const std::vector<uint8_t> bytes = StoredImageBytes(image.config, image, image.trailer);
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream)
    return run.Failure(0, "cannot write " + file);
  Say(console, "wrote " + std::to_string(bytes.size()) + " bytes to " + file);
  return {kExitSuccess, {{"file", file}, {"length", bytes.size()}}};
}

Outcome RunImage(ToolRun& run, const Console& console) {
  if (!run.LoadImage())
    return run.Failure(0, "Load SNF failed!");
  FirmwareImage& image = run.State().programImage;
  const std::size_t length = kBlockSize + static_cast<std::size_t>(image.fw1Length) +
                             static_cast<std::size_t>(image.fw2Length);
  const ToolState& state = run.State();
  Say(console, "carried image: " + std::to_string(length) + " bytes (FW1 " +
                   std::to_string(image.fw1Length) + ", FW2 " + std::to_string(image.fw2Length) +
                   ")");
  Say(console, "FW1 version " + state.imageFw1Version + ", FW2 version " + state.imageFw2Version);
  return {kExitSuccess,
          {{"length", length},
           {"fw1Length", image.fw1Length},
           {"fw2Length", image.fw2Length},
           {"fw1Version", state.imageFw1Version},
           {"fw2Version", state.imageFw2Version}}};
}

Outcome RunRestore(ToolRun& run, ToolPorts& ports, const Console& console, const std::string& file,
                   bool assumeYes) {
  std::vector<uint8_t> bytes;
  if (std::string error = ReadWholeFile(file, bytes); !error.empty())
    return run.Failure(0, error + "; nothing was written");
  if (const std::string problem = StoredImageProblem(bytes); !problem.empty())
    return run.Failure(0, file + ": " + problem + "; nothing was written");
  if (auto failed = Detect(run, ports))
    return *failed;
  // What the reader holds now is kept as a backup when it can be read; a blank or unreadable
  // reader is restored all the same. A reader that another program uses is left alone.
  const MessageId checked = run.Check();
  if (IsBusyFailure(checked))
    return run.Failure(checked);
  const std::string question = "Write " + file + " (" + std::to_string(bytes.size()) +
                               " bytes) to the reader? Keep it plugged in until the restore ends.";
  if (!assumeYes && (console.confirm == nullptr || !console.confirm(question))) {
    Say(console, "restore cancelled: nothing was written");
    return {kExitFailed, {{"result", "cancelled"}, {"message", "restore cancelled"}}};
  }
  if (const MessageId failure = run.Restore(bytes); failure != 0)
    return WriteFailure(run, console, failure);
  return {kExitSuccess,
          {{"result", "restored"},
           {"file", file},
           {"messageId", msg::kUpdateComplete},
           {"writeLength", bytes.size()},
           {"progress", run.Host().Progress()}}};
}

Outcome RunBackups(ToolPorts& ports, const Console& console) {
  Outcome outcome{kExitSuccess, {{"backups", nlohmann::json::array()}}};
  const std::vector<BackupRecord> backups = ports.Records().Backups();
  for (const BackupRecord& backup : backups) {
    ConfigBlock config{};
    std::copy_n(backup.bytes.begin(), std::min(backup.bytes.size(), config.size()), config.begin());
    const std::string serial = Utf16ToUtf8(SerialNumberOf(config).value_or(u""));
    outcome.json["backups"].push_back({{"file", backup.path},
                                       {"created", backup.created},
                                       {"serial", serial},
                                       {"length", backup.bytes.size()}});
    Say(console, backup.created + "  " + serial + "  " + std::to_string(backup.bytes.size()) +
                     " bytes  " + backup.path);
  }
  if (backups.empty())
    Say(console, "no backups yet (they are kept in " + ports.Records().BackupFolder() + ")");
  return outcome;
}

Outcome RunCommand(const std::string& command, ToolRun& run, ToolPorts& ports,
                   const Console& console, const CommandOptions& options) {
  if (command == "list")
    return RunList(run, ports, console);
  if (command == "check")
    return RunCheck(run, ports, console);
  if (command == "update")
    return RunUpdate(run, ports, console, options.assumeYes);
  if (command == "dump")
    return RunDump(run, ports, console, options.dumpFile);
  if (command == "image")
    return RunImage(run, console);
  if (command == "restore")
    return RunRestore(run, ports, console, options.dumpFile, options.assumeYes);
  if (command == "backups")
    return RunBackups(ports, console);
  return {kExitUsage, {{"result", "failed"}, {"message", "unknown command " + command}}};
}

}  // namespace kq::cli
