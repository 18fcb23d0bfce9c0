#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <variant>

#include "cli/failure_words.h"
#include "cli/parts_command.h"
#include "cli/reader_description.h"
#include "image/config_identity.h"
#include "image/stored_image.h"
#include "image/write_image.h"
#include "ports/device_text.h"
#include "procedures/procedure_steps.h"
#include "recovery/reader_identity.h"

namespace kq::cli {
namespace {

// Readers are attached but out of this run's reach: what keeps them out comes first (not
// "connect a device"), followed by what to run instead.
Outcome OutOfReach(Outcome outcome, const std::string& problem, const ToolPorts& ports,
                   const Console& console) {
  outcome.json["message"] = problem;
  outcome.json["accessProblem"] = problem;
  outcome.what = problem;
  if (const std::string advice = ports.RightsAdvice(console.commandLine); !advice.empty())
    outcome.Advise(advice);
  return outcome;
}

// Three address bytes reach 16 MiB of SPI flash; no image file of a reader is larger.
constexpr uintmax_t kMaxImageFileBytes = 16 * 1024 * 1024;

// The reader a command works on, as discovery found it.
struct ChosenOne {
  std::string label;
  nlohmann::json identity;
};

Outcome NoSuchReader(ToolRun& run, const ReaderChoice& choice, int32_t found) {
  const std::string which = choice.by == ReaderChoice::By::kSerial
                                ? "with serial number " + choice.text
                                : "with index " + std::to_string(choice.index);
  Outcome outcome = run.Failure(0, "no reader " + which + " (" + std::to_string(found) + " found)");
  return outcome.Advise(
      "`kq4806-fwtool list` shows the readers with their index and serial number");
}

// Loads the carried image and finds the chosen reader; from then on the procedures work on that
// very reader (by its USB node), whatever the order of a later enumeration.
std::variant<ChosenOne, Outcome> Detect(ToolRun& run, ToolPorts& ports, const Console& console,
                                        const ReaderChoice& choice) {
  if (!run.LoadImage())
    return ImageMissing(run);
  DeviceList& readers = run.FindReaders();
  if (readers.count < 1) {
    FreeDeviceList(readers);
    return NoReader(run, ports, console);
  }
  const DeviceRecord* chosen = ChosenReader(readers, choice);
  if (chosen == nullptr) {
    const int32_t found = readers.count;
    FreeDeviceList(readers);
    return NoSuchReader(run, choice, found);
  }
  const auto index = static_cast<int32_t>(chosen - readers.records.get());
  ChosenOne one{ReaderLabel(index, *chosen), ReaderJson(index, *chosen, ports.Discovery().tree)};
  if (const std::u16string_view node = DeviceTextView(chosen->usbInstanceId); !node.empty())
    run.Context().choice = ReaderChoice::UsbNode(Utf16ToUtf8(node));
  else
    run.Context().choice = choice;
  FreeDeviceList(readers);  // the procedures enumerate again by themselves
  run.Host().SetReader(one.label);
  return one;
}

void SayNotes(ToolRun& run, const Console& console) {
  for (const std::string& note : run.State().recoveryNotes)
    Say(console, "note: " + note);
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

std::string VersionWords(const std::string& fw1, const std::string& fw2) {
  return "FW1 " + fw1 + ", FW2 " + fw2;
}

Outcome Cancelled(const Console& console) {
  const std::string words(Say(console.language, Line::kCancelled));
  Say(console, words);
  return {kExitFailed, {{"result", "cancelled"}, {"message", words}}};
}

bool Named(const nlohmann::json& identity) {
  return !identity.is_null();
}

// The outcome names the reader it is about, in JSON and in the words of a failure.
Outcome WithReader(Outcome outcome, const ChosenOne& reader) {
  if (!Named(reader.identity))
    return outcome;
  outcome.json["reader"] = reader.identity;
  if (outcome.exitStatus != kExitSuccess && !outcome.what.empty())
    outcome.what = reader.label + ": " + outcome.what;
  return outcome;
}

// The update command that works on this reader again: by its own serial number where it has
// one, by its place in the list otherwise.
std::string UpdateCommandFor(const ChosenOne& reader) {
  const nlohmann::json& serial = reader.identity["serial"];
  ReaderIdentity identity;
  identity.serial = serial.is_string() ? serial.get<std::string>() : std::string();
  if (HasOwnSerial(identity))
    return "kq4806-fwtool --serial " + identity.serial + " update";
  const int index = reader.identity["index"].get<int>();
  return index == 0 ? "kq4806-fwtool update"
                    : "kq4806-fwtool --reader " + std::to_string(index) + " update";
}

// A failed update or restore: the reader may be half written, and the journal says how to go on.
Outcome WriteFailure(ToolRun& run, const Console& console, MessageId failure,
                     const ChosenOne& reader) {
  SayNotes(run, console);
  Outcome outcome = run.Failure(failure);
  if (outcome.next == kFinishWithJournal) {
    outcome.Advise("keep the reader plugged in and run `" + UpdateCommandFor(reader) +
                   "` again: the journal of this update lets any later run finish it");
  }
  return WithReader(std::move(outcome), reader);
}

// The check's findings, and the version report's verdict on them.
struct CheckFindings {
  std::optional<Outcome> failure;
  ChosenOne reader;
  MessageId report = 0;
  std::vector<int> progress;
};

CheckFindings CheckAndReport(ToolRun& run, ToolPorts& ports, const Console& console,
                             const ReaderChoice& choice) {
  CheckFindings findings;
  auto detected = Detect(run, ports, console, choice);
  if (auto* failed = std::get_if<Outcome>(&detected)) {
    findings.failure = std::move(*failed);
    return findings;
  }
  findings.reader = std::get<ChosenOne>(std::move(detected));
  const MessageId failure = run.Check();
  SayNotes(run, console);
  if (failure != 0) {
    findings.failure = run.Failure(failure);
    if (failure == msg::kNewChip) {
      findings.failure->Advise(findings.failure->next + "; they are kept in " +
                               ports.Records().BackupFolder());
    }
  } else {
    findings.progress = run.Host().Progress();
    findings.report = run.Report();
    if (findings.report == 0) {
      findings.failure = run.Failure(0, "FW version error");
      findings.failure->what = "the reader's firmware version could not be read";
      findings.failure->Advise("unplug the reader, plug it in again and run the command again");
    }
  }
  if (findings.failure)
    findings.failure = WithReader(std::move(*findings.failure), findings.reader);
  return findings;
}

Outcome RunList(ToolRun& run, ToolPorts& ports, const Console& console) {
  DeviceList& readers = run.FindReaders();
  Outcome outcome{kExitSuccess, {{"readers", nlohmann::json::array()}}};
  for (int32_t i = 0; i < readers.count; ++i)
    outcome.json["readers"].push_back(ReaderJson(i, readers.records[i], ports.Discovery().tree));
  FreeDeviceList(readers);
  if (!outcome.json["readers"].empty()) {
    for (const std::string& line : ReaderTable(outcome.json["readers"]))
      Say(console, line);
    return outcome;
  }
  const std::string problem = ports.AccessProblem();
  if (problem.empty()) {
    Say(console, std::string(Say(console.language, Line::kNoReader)));
    return outcome;
  }
  outcome.exitStatus = kExitFailed;
  outcome.json["result"] = "failed";
  return OutOfReach(std::move(outcome), problem, ports, console);
}

Outcome RunCheck(ToolRun& run, ToolPorts& ports, const Console& console,
                 const CommandOptions& options) {
  CheckFindings findings = CheckAndReport(run, ports, console, options.choice);
  if (findings.failure)
    return *findings.failure;
  const ToolState& state = run.State();
  const FoundJournal* journal =
      state.checked && state.checked->journal ? &*state.checked->journal : nullptr;
  const Language language = console.language;
  Say(console, findings.reader.label);
  if (journal != nullptr) {
    Say(console, std::string(Say(language, Line::kInterrupted)) + " (" + journal->path + ")");
  } else {
    Say(console, "  " + std::string(Say(language, Line::kReaderFirmware)) + ": " +
                     VersionWords(state.deviceFw1Version, state.deviceFw2Version));
  }
  Say(console, "  " + std::string(Say(language, Line::kCarriedFirmware)) + ": " +
                   VersionWords(state.imageFw1Version, state.imageFw2Version));
  const bool offered = findings.report == msg::kOldFirmware || journal != nullptr;
  if (journal == nullptr)
    Say(console, std::string(Say(language, offered ? Line::kUpdateOffered : Line::kUpToDate)));
  Outcome outcome{kExitSuccess,
                  {{"device", Versions(state.deviceFw1Version, state.deviceFw2Version)},
                   {"image", Versions(state.imageFw1Version, state.imageFw2Version)},
                   {"updateOffered", offered},
                   {"messageId", findings.report},
                   {"message", run.MessageText(findings.report)},
                   {"progress", findings.progress}}};
  if (journal != nullptr) {
    outcome.json["interrupted"] = true;
    outcome.json["journal"] = journal->path;
  }
  return WithReader(std::move(outcome), findings.reader);
}

Outcome RunUpdate(ToolRun& run, ToolPorts& ports, const Console& console,
                  const CommandOptions& options) {
  if (auto refused = NobodyToAsk(console, options, "update"))
    return *refused;
  CheckFindings findings = CheckAndReport(run, ports, console, options.choice);
  if (findings.failure)
    return *findings.failure;
  const ToolState& state = run.State();
  if (findings.report != msg::kOldFirmware && findings.report != msg::kInterruptedUpdate) {
    Say(console,
        findings.reader.label + ": " + std::string(Say(console.language, Line::kUpToDate)));
    return WithReader({kExitSuccess,
                       {{"result", "up-to-date"},
                        {"messageId", findings.report},
                        {"message", run.MessageText(findings.report)}}},
                      findings.reader);
  }
  const std::string from = findings.report == msg::kInterruptedUpdate
                               ? std::string("an interrupted update")
                               : VersionWords(state.deviceFw1Version, state.deviceFw2Version);
  const std::string to = VersionWords(state.imageFw1Version, state.imageFw2Version);
  const std::string question =
      Fill(Say(console.language, Line::kConfirmUpdate),
           {{"reader", findings.reader.label}, {"from", from}, {"to", to}});
  if (!options.assumeYes && !console.confirm(question))
    return WithReader(Cancelled(console), findings.reader);
  const std::size_t writeLength = WriteImageLength(run.State().programImage);
  if (const MessageId failure = run.Update(); failure != 0)
    return WriteFailure(run, console, failure, findings.reader);
  Say(console, findings.reader.label + ": " +
                   std::string(Say(console.language, Line::kUpdateComplete)) + " (" + to + ")");
  return WithReader({kExitSuccess,
                     {{"result", "updated"},
                      {"messageId", msg::kUpdateComplete},
                      {"message", run.MessageText(msg::kUpdateComplete)},
                      {"writeLength", writeLength},
                      {"progress", run.Host().Progress()}}},
                    findings.reader);
}

// A file that can be written before the reader is read: one that does not exist yet is made
// (and removed again when the dump fails); one that exists is kept unless --force.
std::optional<Outcome> CannotWrite(ToolRun& run, const std::string& file, bool force,
                                   bool& created) {
  std::error_code error;
  const bool exists = std::filesystem::exists(file, error);
  if (exists && !force) {
    Outcome outcome = run.Failure(0, file + " exists; nothing was read or written");
    return outcome.Advise("add --force to overwrite it, or name another file");
  }
  std::FILE* probe = std::fopen(file.c_str(), exists ? "ab" : "wb");
  if (probe == nullptr) {
    Outcome outcome = run.Failure(0, "cannot write " + file + " (" + std::strerror(errno) + ")");
    return outcome.Advise("name a file in a directory you may write to");
  }
  std::fclose(probe);
  created = !exists;
  return std::nullopt;
}

Outcome RunDump(ToolRun& run, ToolPorts& ports, const Console& console,
                const CommandOptions& options) {
  const std::string& file = options.file;
  bool created = false;
  if (auto refused = CannotWrite(run, file, options.force, created))
    return *refused;
  CheckFindings findings;
  auto detected = Detect(run, ports, console, options.choice);
  std::optional<Outcome> failure;
  if (auto* failed = std::get_if<Outcome>(&detected)) {
    failure = std::move(*failed);
  } else {
    findings.reader = std::get<ChosenOne>(std::move(detected));
    if (const MessageId checked = run.Check(); checked != 0)
      failure = WithReader(run.Failure(checked), findings.reader);
  }
  if (failure) {
    if (created)
      std::filesystem::remove(file);
    return *failure;
  }
  const FirmwareImage& image = run.State().deviceImage;
  const std::vector<uint8_t> bytes = StoredImageBytes(image.config, image, image.trailer);
  errno = 0;
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the write failed";
    if (created)
      std::filesystem::remove(file);
    return WithReader(run.Failure(0, "cannot write " + file + " (" + reason + ")"),
                      findings.reader);
  }
  Say(console,
      findings.reader.label + ": wrote " + std::to_string(bytes.size()) + " bytes to " + file);
  return WithReader({kExitSuccess, {{"file", file}, {"length", bytes.size()}}}, findings.reader);
}

Outcome RunImage(ToolRun& run, const Console& console) {
  if (!run.LoadImage())
    return ImageMissing(run);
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

Outcome RunRestore(ToolRun& run, ToolPorts& ports, const Console& console,
                   const CommandOptions& options) {
  const std::string& file = options.file;
  if (auto refused = NobodyToAsk(console, options, "restore"))
    return *refused;
  std::vector<uint8_t> bytes;
  if (std::string error = ReadWholeFile(file, bytes); !error.empty())
    return run.Failure(0, error + "; nothing was written");
  if (const std::string problem = StoredImageProblem(bytes); !problem.empty())
    return run.Failure(0, file + ": " + problem + "; nothing was written");
  auto detected = Detect(run, ports, console, options.choice);
  if (auto* failed = std::get_if<Outcome>(&detected))
    return *failed;
  const ChosenOne reader = std::get<ChosenOne>(std::move(detected));
  // What the reader holds now is kept as a backup when it can be read; a blank or unreadable
  // reader is restored all the same. A reader that another program uses is left alone.
  const MessageId checked = run.Check();
  if (IsBusyFailure(checked))
    return WithReader(run.Failure(checked), reader);
  const std::string question = Fill(Say(console.language, Line::kConfirmRestore),
                                    {{"reader", reader.label}, {"file", file}});
  if (!options.assumeYes && !console.confirm(question))
    return WithReader(Cancelled(console), reader);
  if (const MessageId failure = run.Restore(bytes); failure != 0)
    return WriteFailure(run, console, failure, reader);
  Say(console, reader.label + ": " + std::string(Say(console.language, Line::kRestoreComplete)));
  return WithReader({kExitSuccess,
                     {{"result", "restored"},
                      {"file", file},
                      {"messageId", msg::kUpdateComplete},
                      {"message", run.MessageText(msg::kUpdateComplete)},
                      {"writeLength", bytes.size()},
                      {"progress", run.Host().Progress()}}},
                    reader);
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

}  // namespace

void Say(const Console& console, const std::string& line) {
  if (console.json)
    return;
  if (console.board != nullptr)
    console.board->Close();
  std::fprintf(console.out, "%s\n", line.c_str());
  std::fflush(console.out);
}

Outcome NoReader(ToolRun& run, ToolPorts& ports, const Console& console) {
  Outcome outcome = run.Failure(msg::kConnectDevice);
  const std::string problem = ports.AccessProblem();
  return problem.empty() ? outcome : OutOfReach(std::move(outcome), problem, ports, console);
}

Outcome ImageMissing(ToolRun& run) {
  Outcome outcome = run.Failure(0, "Load SNF failed!");
  outcome.what = "the firmware this tool carries could not be loaded";
  return outcome.Advise("reinstall the tool");
}

std::optional<Outcome> NobodyToAsk(const Console& console, const CommandOptions& options,
                                   const char* command) {
  if (options.assumeYes || console.confirm)
    return std::nullopt;
  Outcome outcome{kExitUsage,
                  {{"result", "failed"},
                   {"message", std::string(command) + " needs --yes when standard input is no "
                                                      "terminal; nothing was written"}}};
  outcome.what = outcome.json["message"].get<std::string>();
  return outcome.Advise("use --yes");
}

Outcome RunCommand(const std::string& command, ToolRun& run, ToolPorts& ports,
                   const Console& console, const CommandOptions& options) {
  if (command == "list")
    return RunList(run, ports, console);
  if (command == "check")
    return RunCheck(run, ports, console, options);
  if (command == "update")
    return RunUpdate(run, ports, console, options);
  if (command == "dump")
    return RunDump(run, ports, console, options);
  if (command == "image")
    return RunImage(run, console);
  if (command == "restore")
    return RunRestore(run, ports, console, options);
  if (command == "backups")
    return RunBackups(ports, console);
  if (command == "parts")
    return RunParts(console);
  Outcome outcome{kExitUsage, {{"result", "failed"}, {"message", "unknown command " + command}}};
  outcome.what = outcome.json["message"].get<std::string>();
  return outcome;
}

}  // namespace kq::cli
