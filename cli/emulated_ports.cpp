#include <cstdlib>
#include <fstream>

#include "cli/tool_ports.h"
#include "emulator/emulated_system.h"
#include "emulator/emulator_file.h"

namespace kq::cli {
namespace {

class EmulatedPorts final : public ToolPorts {
 public:
  EmulatedPorts(std::unique_ptr<EmulatedSystem> system, std::string traceFile)
      : system_(std::move(system)), traceFile_(std::move(traceFile)) {}

  DiscoveryPorts Discovery() override { return system_->ports(); }
  UpdateRecords& Records() override { return records_->records(); }

  std::string Finish() override {
    std::string error = system_->SavePersisted();
    if (!traceFile_.empty() && !WriteTrace() && error.empty()) {
      error = "cannot write the trace file " + traceFile_;
    }
    return error;
  }

 private:
  bool WriteTrace() {
    std::ofstream out(traceFile_, std::ios::binary | std::ios::trunc);
    out << system_->TraceJsonLines();
    out.close();
    return static_cast<bool>(out);
  }

  std::unique_ptr<EmulatedSystem> system_;
  std::string traceFile_;
  std::unique_ptr<OwnedRecords> records_ = MakeStateRecords("emulated");
};

}  // namespace

std::unique_ptr<ToolPorts> MakeEmulatedPorts(const std::string& emulatorFile,
                                             const std::string& traceFile, std::string& error) {
  EmulatorFileResult file = LoadEmulatorFile(emulatorFile);
  if (!file.ok()) {
    error = "--emulate " + emulatorFile + ": " + file.error;
    return nullptr;
  }
  EmulatedSystemResult created = EmulatedSystem::Create(file.setup);
  if (!created.system) {
    error = "--emulate " + emulatorFile + ": " + created.error;
    return nullptr;
  }
  // A power cut of the emulator file ends the tool on the spot, as the computer's would: no
  // clean-up, no destructor; what the reader's storage got is in its persist file already.
  created.system->SetPowerCutAction([] { std::_Exit(kPowerCutExitStatus); });
  return std::make_unique<EmulatedPorts>(std::move(created.system), traceFile);
}

}  // namespace kq::cli
