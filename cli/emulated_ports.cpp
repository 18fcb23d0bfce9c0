#include <csignal>
#include <cstdlib>
#include <fstream>

#include "cli/tool_ports.h"
#include "emulator/emulated_system.h"
#include "emulator/emulator_file.h"
#include "platform/common/file_lock.h"
#include "platform/common/steady_clock.h"

namespace kq::cli {
namespace {

class EmulatedPorts final : public ToolPorts {
 public:
  EmulatedPorts(std::unique_ptr<EmulatedSystem> system, const std::string& stateDirectory)
      : system_(std::move(system)),
        stateDirectory_(stateDirectory),
        records_(MakeStateRecords("emulated", stateDirectory)) {}

  DiscoveryPorts Discovery() override {
    DiscoveryPorts ports = system_->ports();
    return DiscoveryPorts{ports.tree, ports.mutexes,
                          CommandChannel{ports.channel.transport, ports.channel.clock, &failures_}};
  }
  const CommandFailureLog* Failures() const override { return &failures_; }
  bool Emulated() const override { return true; }
  std::string OtherKindsBackupFolder() const override {
    return MakeStateRecords("", stateDirectory_)->records().BackupFolder();
  }
  UpdateRecords& Records() override { return records_->records(); }

  // Every command goes to the trace file as it arrives, so that the file holds the trace also
  // when the tool ends without a word (killed, or the emulated power cut).
  bool TraceTo(const TraceRequest& request) {
    trace_.open(request.file, std::ios::binary | std::ios::trunc);
    traceFile_ = request.file;
    system_->trace().KeepData(request.withData);
    system_->trace().SetSink([this](const TraceEntry& entry) {
      trace_ << FormatTraceLine(entry) << '\n';
      trace_.flush();
    });
    return static_cast<bool>(trace_);
  }

  std::string Finish() override {
    std::string error = system_->SavePersisted();
    if (trace_.is_open()) {
      system_->trace().SetSink({});
      trace_.close();
      if (!trace_ && error.empty())
        error = "cannot write the trace file " + traceFile_;
    }
    return error;
  }

 private:
  std::unique_ptr<EmulatedSystem> system_;
  std::string stateDirectory_;
  CommandFailureLog failures_;
  std::ofstream trace_;
  std::string traceFile_;
  std::unique_ptr<OwnedRecords> records_;
};

}  // namespace

std::unique_ptr<ToolPorts> MakeEmulatedPorts(const std::string& emulatorFile,
                                             const TraceRequest& trace,
                                             const std::string& stateDirectory,
                                             std::string& error) {
  EmulatorFileResult file = LoadEmulatorFile(emulatorFile);
  if (!file.ok()) {
    error = "--emulate " + emulatorFile + ": " + file.error;
    return nullptr;
  }
  // The readers look as this platform's readers would: /dev/sgN and port paths on Linux.
  file.setup.naming = NativeDeviceNaming();
  // At device speed each reader keeps its own time, so that readers updated side by side take
  // as long as one.
  static SteadyClock realClock;
  EmulatedSystemResult created = file.setup.pacedAtDeviceSpeed
                                     ? EmulatedSystem::CreateAtDeviceSpeed(file.setup, realClock)
                                     : EmulatedSystem::Create(file.setup);
  if (!created.system) {
    error = "--emulate " + emulatorFile + ": " + created.error;
    return nullptr;
  }
  // A power cut of the emulator file ends the tool on the spot, as the computer's would: no
  // clean-up, no destructor; what the reader's storage got is in its persist file already.
  created.system->SetPowerCutAction([] { std::_Exit(kPowerCutExitStatus); });
#ifdef SIGSTOP
  // A "stop" of the emulator file holds the tool at a known command until it is continued, so
  // that a test can run a second program beside it while it is there.
  created.system->SetStopAction([] { std::raise(SIGSTOP); });
#endif
  // A persisted reader may be reached by two runs at once, as a real one by two programs: each
  // claims it through the platform's lock on its file before it works on it.
  created.system->ShareThePersistFiles(
      {[](const std::string& path) -> std::unique_ptr<DiskClaim> { return TryLockFile(path); },
       FileLocked});
  auto ports = std::make_unique<EmulatedPorts>(std::move(created.system), stateDirectory);
  if (!trace.file.empty() && !ports->TraceTo(trace)) {
    error = "cannot write the trace file " + trace.file;
    return nullptr;
  }
  return ports;
}

}  // namespace kq::cli
