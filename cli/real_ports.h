#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/real_trace.h"
#include "cli/tool_ports.h"
#include "device/command_failure_log.h"

namespace kq::cli {

// The readers of this computer, through the adapters of the platform the tool is built for:
// `Platform` names the device tree, mutex factory, transport and clock types, and says in its
// own words what keeps the tool from the readers and what to run instead. Every command's failure
// is kept, so that the tool can tell the user why a reader could not be reached.
template <typename Platform>
class RealPorts final : public ToolPorts {
 public:
  explicit RealPorts(const std::string& stateDirectory)
      : stateDirectory_(stateDirectory), records_(MakeStateRecords("", stateDirectory)) {}

  // False when the trace file cannot be written.
  bool TraceTo(const TraceRequest& request) { return trace_.Open(request.file, request.withData); }

  DiscoveryPorts Discovery() override {
    return DiscoveryPorts{tree_, mutexes_, CommandChannel{transport_, clock_, &observers_}};
  }
  std::string Finish() override { return trace_.Close(); }
  std::string RightsAdvice(const std::string& commandLine, Language language) const override {
    return Platform::RightsAdvice(commandLine, language);
  }
  UpdateRecords& Records() override { return records_->records(); }
  std::string OtherKindsBackupFolder() const override {
    return MakeStateRecords("emulated", stateDirectory_)->records().BackupFolder();
  }
  const CommandFailureLog* Failures() const override { return &failures_; }

  std::string AccessProblem(Language language) const override {
    if (std::optional<std::string> problem = Platform::LockProblem(mutexes_, language))
      return *problem;
    if (const std::optional<CommandFailure> denied = failures_.LastNoAccess())
      return Platform::NoAccessText(*denied, language);
    return {};
  }
  std::string AccessDetail(Language language) const override {
    if (Platform::LockProblem(mutexes_, language))
      return Platform::LockDetail(language);
    if (failures_.LastNoAccess())
      return Platform::NoAccessDetail(language);
    return {};
  }

 private:
  std::string stateDirectory_;
  typename Platform::Tree tree_;
  typename Platform::Mutexes mutexes_;
  typename Platform::Transport transport_;
  typename Platform::Clock clock_;
  CommandFailureLog failures_;
  RealTrace trace_;
  CommandObservers observers_{{&failures_, &trace_}};
  std::unique_ptr<OwnedRecords> records_;
};

template <typename Platform>
std::unique_ptr<ToolPorts> MakeRealPortsOf(const std::string& stateDirectory,
                                           const TraceRequest& trace, std::string& error) {
  auto ports = std::make_unique<RealPorts<Platform>>(stateDirectory);
  if (!trace.file.empty() && !ports->TraceTo(trace)) {
    error = "cannot write the trace file " + trace.file;
    return nullptr;
  }
  return ports;
}

}  // namespace kq::cli
