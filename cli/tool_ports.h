#pragma once

#include <memory>
#include <string>

#include "cli/cli_texts.h"
#include "device/command_failure_log.h"
#include "discovery/enumerate_devices.h"
#include "recovery/owned_records.h"

namespace kq::cli {

// What one run of the tool talks to: the real devices of this computer, or emulated ones.
class ToolPorts {
 public:
  virtual ~ToolPorts() = default;
  virtual DiscoveryPorts Discovery() = 0;
  // The journals of interrupted updates and the backups of readers.
  virtual UpdateRecords& Records() = 0;
  // Why readers that are attached could not be reached (missing rights), or empty; in plain
  // words of that language.
  virtual std::string AccessProblem(Language /*language*/) const { return {}; }
  // What lies behind the access problem, for --verbose; empty when there is nothing more.
  virtual std::string AccessDetail(Language /*language*/) const { return {}; }
  // What to run instead when the rights are missing, for this command line; empty when there is
  // nothing to say.
  virtual std::string RightsAdvice(const std::string& /*commandLine*/,
                                   Language /*language*/) const {
    return {};
  }
  // True for emulated readers (--emulate), whose records are kept apart.
  virtual bool Emulated() const { return false; }
  // Where the backups of the other kind of reader (real ones for emulated ports, emulated ones
  // for real ports) are kept with the same options; empty when that is not known.
  virtual std::string OtherKindsBackupFolder() const { return {}; }
  // What went wrong with the commands of this run, where it is kept.
  virtual const CommandFailureLog* Failures() const { return nullptr; }
  // Called once at the end of the run, whatever its outcome: keeps what must outlive it. Returns
  // an error text, or empty.
  virtual std::string Finish() { return {}; }
};

// Where a run writes the commands it sends (`--trace FILE`, `--trace-data`).
struct TraceRequest {
  std::string file;
  bool withData = false;
};

// The readers of this computer. Journals and backups go to `stateDirectory`, or to the
// platform's place for them when it is empty. Null with an error text when the trace file
// cannot be written.
std::unique_ptr<ToolPorts> MakeRealPorts(const std::string& stateDirectory,
                                         const TraceRequest& trace, std::string& error);

// How the tool ends when an emulator file's power cut strikes: the status a shell reports for a
// process killed outright.
inline constexpr int kPowerCutExitStatus = 137;

// Emulated hardware described by an emulator file; null with an error text (naming the key and
// what is wrong) when the file cannot be used. With a trace file, every command the emulated
// readers receive is written to it when the run finishes.
std::unique_ptr<ToolPorts> MakeEmulatedPorts(const std::string& emulatorFile,
                                             const TraceRequest& trace,
                                             const std::string& stateDirectory, std::string& error);

}  // namespace kq::cli
