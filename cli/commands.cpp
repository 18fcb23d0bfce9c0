#include "cli/commands.h"

#include <fstream>

#include "image/write_image.h"
#include "ports/device_text.h"

namespace kq::cli {
namespace {

void Say(const Console& console, const std::string& line) {
  if (!console.json)
    std::fprintf(console.out, "%s\n", line.c_str());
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

// Detection and check: nothing when the check read the first reader, else the failure.
std::optional<Outcome> DetectAndCheck(ToolRun& run, ToolPorts& ports) {
  if (auto failed = Detect(run, ports))
    return failed;
  if (const MessageId failure = run.Check(); failure != 0)
    return run.Failure(failure);
  return std::nullopt;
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

CheckFindings CheckAndReport(ToolRun& run, ToolPorts& ports) {
  CheckFindings findings;
  if ((findings.failure = DetectAndCheck(run, ports)))
    return findings;
  findings.progress = run.Host().Progress();
  findings.report = run.Report();
  if (findings.report == 0)
    findings.failure = run.Failure(0, "FW version error");
  return findings;
}

}  // namespace

Outcome RunCheck(ToolRun& run, ToolPorts& ports, const Console& console) {
  const CheckFindings findings = CheckAndReport(run, ports);
  if (findings.failure)
    return *findings.failure;
  const ToolState& state = run.State();
  Say(console,
      "reader firmware:  FW1 " + state.deviceFw1Version + ", FW2 " + state.deviceFw2Version);
  Say(console, "carried firmware: FW1 " + state.imageFw1Version + ", FW2 " + state.imageFw2Version);
  const bool offered = findings.report == msg::kOldFirmware;
  Say(console, offered ? "the update is offered (run: update)" : "no update needed");
  return {kExitSuccess,
          {{"device", Versions(state.deviceFw1Version, state.deviceFw2Version)},
           {"image", Versions(state.imageFw1Version, state.imageFw2Version)},
           {"updateOffered", offered},
           {"messageId", findings.report},
           {"progress", findings.progress}}};
}

Outcome RunUpdate(ToolRun& run, ToolPorts& ports, const Console& console, bool assumeYes) {
  const CheckFindings findings = CheckAndReport(run, ports);
  if (findings.failure)
    return *findings.failure;
  if (findings.report != msg::kOldFirmware) {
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
    return run.Failure(failure);
  return {kExitSuccess,
          {{"result", "updated"},
           {"messageId", msg::kUpdateComplete},
           {"writeLength", writeLength},
           {"progress", run.Host().Progress()}}};
}

Outcome RunDump(ToolRun& run, ToolPorts& ports, const Console& console, const std::string& file) {
  if (auto failed = DetectAndCheck(run, ports))
    return *failed;
  const FirmwareImage& image = run.State().deviceImage;
  std::vector<uint8_t> bytes(image.config.begin(), image.config.end());
  bytes.insert(bytes.end(), image.fw1Data.begin(), image.fw1Data.end());
  bytes.insert(bytes.end(), image.fw2Data.begin(), image.fw2Data.end());
  bytes.insert(bytes.end(), image.trailer.begin(), image.trailer.end());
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
  return {kExitUsage, {{"result", "failed"}, {"message", "unknown command " + command}}};
}

}  // namespace kq::cli
