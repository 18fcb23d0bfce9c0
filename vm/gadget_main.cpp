// kq4806-gadget: the emulated card reader as a real USB mass-storage device. It builds the
// reader's controller from the emulator, makes a USB gadget through configfs with one
// FunctionFS function, binds it to a device controller (dummy_hcd's dummy_udc.0 in the test
// machine) and serves the Bulk-Only Transport until SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/flash_part.h"
#include "emulator/emulated_system.h"
#include "vm/gadget/bulk_only_reader.h"
#include "vm/gadget/card_reader_disk.h"
#include "vm/gadget/configfs_gadget.h"
#include "vm/gadget/functionfs_server.h"
#include "vm/gadget/status_file.h"
#include "vm/gadget/trace_file_writer.h"

namespace kq::gadget {
namespace {

struct Options {
  int chipType = 1;
  uint32_t flashRow = 61;
  uint32_t storageBytes = kDefaultEmulatedStorageBytes;
  std::string firmware = "old";
  std::string serial = "QUINTRELMP000000001";
  std::vector<std::string> faults;
  std::vector<std::string> flashIds;
  std::optional<uint64_t> stopAnsweringAfter;
  std::string persist;
  std::string traceFile;
  std::string statusFile;
  uint32_t cardBlocks = 2048;
  std::string udc = "dummy_udc.0";
  std::string configfs = "/sys/kernel/config";
  std::string name = "kq4806";
  std::string mountPoint = "/dev/ffs-kq4806";
  // A controller finishes the command that restarts it, and restarts a little later.
  uint32_t restartDelayMs = 100;
  uint32_t restartPauseMs = 300;
  bool restartBeforeStatus = false;
};

void Log(const std::string& line) {
  std::fprintf(stderr, "kq4806-gadget: %s\n", line.c_str());
}

FirmwareChoice ParseFirmware(const std::string& text) {
  if (text == "old")
    return FirmwareChoice::Old();
  if (text == "current")
    return FirmwareChoice::Current();
  if (text == "blank")
    return FirmwareChoice::Blank();
  return FirmwareChoice::ImageFile(text);
}

// "OPCODE:AFTER:COUNT" in the emulator file's sense, opcode in hex: e8:100:3.
std::optional<FaultSetup> ParseFault(const std::string& text) {
  unsigned opcode = 0;
  unsigned long long after = 0;
  unsigned count = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%x:%llu:%u%c", &opcode, &after, &count, &end) != 3 ||
      opcode > 0xFF) {
    return std::nullopt;
  }
  return FaultSetup{static_cast<uint8_t>(opcode), after, count};
}

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

// "OPCODE=HEX" as the emulator file's flash ids: 9F=5e4016, or 90= for no answer.
bool ParseFlashId(const std::string& text, EmulatedReaderSetup& reader) {
  unsigned opcode = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%x=%n", &opcode, &consumed) != 1 || consumed == 0 ||
      opcode > 0xFF) {
    return false;
  }
  const std::string hex = text.substr(static_cast<std::size_t>(consumed));
  std::vector<uint8_t> bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    unsigned byte = 0;
    if (std::sscanf(hex.substr(at, 2).c_str(), "%2x", &byte) != 1)
      return false;
    bytes.push_back(static_cast<uint8_t>(byte));
  }
  if (hex.size() % 2 != 0)
    return false;
  reader.idOverrides[static_cast<uint8_t>(opcode)] =
      bytes.empty() ? std::nullopt : std::optional(bytes);
  return true;
}

// The emulator's description of the one reader; nothing after a message when a flag is wrong.
std::optional<EmulatorSetup> MakeSetup(const Options& options) {
  EmulatedReaderSetup reader;
  reader.chipType = static_cast<uint8_t>(options.chipType);
  reader.flashRow = options.flashRow;
  reader.sizeBytes = options.storageBytes;
  reader.firmware = ParseFirmware(options.firmware);
  reader.serial = options.serial;
  if (!options.persist.empty())
    reader.persist = options.persist;
  for (const std::string& text : options.faults) {
    const auto fault = ParseFault(text);
    if (!fault) {
      Log("--fault " + text + ": must be OPCODE:AFTER:COUNT, e.g. e8:100:3");
      return std::nullopt;
    }
    reader.faults.push_back(*fault);
  }
  for (const std::string& text : options.flashIds) {
    if (!ParseFlashId(text, reader)) {
      Log("--flash-id " + text + ": must be OPCODE=HEX, e.g. 9F=5e4016");
      return std::nullopt;
    }
  }
  EmulatorSetup setup;
  setup.readers.push_back(reader);
  return setup;
}

// Keeps the status up to date with the commands. It is rewritten when the flash procedures
// moved on or were broken into (the count of commands alone is not worth a rewrite per
// command), and whenever asked to be complete.
class CommandReporter {
 public:
  CommandReporter(StatusFile& status, const BulkOnlyReader& reader)
      : status_(status), reader_(reader) {}

  void Report(bool complete) {
    const FlashProcedureMonitor& monitor = reader_.Monitor();
    const uint64_t events =
        monitor.FlashChanges() + monitor.Interleavings() + monitor.IdentificationInterleavings();
    if (!complete && events == reportedEvents_)
      return;
    reportedEvents_ = events;
    StatusFile::Values values = {
        {"vendorCommands", std::to_string(reader_.VendorCommands())},
        {"flashChanges", std::to_string(monitor.FlashChanges())},
        {"interleavings", std::to_string(monitor.Interleavings())},
        {"identificationInterleavings", std::to_string(monitor.IdentificationInterleavings())},
    };
    if (monitor.Interleavings() > 0)
      values.emplace_back("firstInterleaving", monitor.FirstInterleaving());
    if (monitor.IdentificationInterleavings() > 0)
      values.emplace_back("firstIdentificationInterleaving",
                          monitor.FirstIdentificationInterleaving());
    status_.Set(values);
  }

 private:
  StatusFile& status_;
  const BulkOnlyReader& reader_;
  uint64_t reportedEvents_ = UINT64_MAX;
};

// The reader's presence on the bus: it arrives, leaves and returns after a restart, and leaves
// for good when the program stops.
class BusPresence {
 public:
  BusPresence(ConfigfsGadget& gadget, const Options& options, StatusFile& status)
      : gadget_(gadget), options_(options), status_(status) {}

  bool Arrive() {
    std::lock_guard hold(lock_);
    return BindLocked();
  }

  // After a restart: still there for the restart delay, away for the restart pause, then back,
  // unless the program stops.
  void LeaveAndReturn() {
    std::lock_guard hold(lock_);
    if (stopping_)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.restartDelayMs));
    Log("controller restarted: leaving the bus");
    std::string error;
    if (!gadget_.Unbind(error))
      Log(error);
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.restartPauseMs));
    if (BindLocked())
      Log("back on the bus");
  }

  // The host configured the reader since its latest arrival: it has taken the reader for a new
  // device, or has reset it and taken it back as the one it knew.
  void NoteConfigured() { status_.Set("configuredBind", std::to_string(binds_)); }

  void LeaveForGood() {
    std::lock_guard hold(lock_);
    stopping_ = true;
    std::string error;
    if (!gadget_.Unbind(error))
      Log(error);
  }

 private:
  bool BindLocked() {
    // Counted before the bind: the host may configure the reader as soon as it is bound, and
    // NoteConfigured must tell that from the configuration of the previous arrival.
    const int arrival = ++binds_;
    std::string error;
    if (!gadget_.Bind(options_.udc, error)) {
      --binds_;
      Log(error);
      return false;
    }
    status_.Set("binds", std::to_string(arrival));
    return true;
  }

  ConfigfsGadget& gadget_;
  const Options& options_;
  StatusFile& status_;
  std::mutex lock_;
  bool stopping_ = false;
  // Read without the lock by NoteConfigured, which runs on the control thread.
  std::atomic<int> binds_ = 0;
};

int Serve(const Options& options) {
  const auto setup = MakeSetup(options);
  if (!setup)
    return 2;
  EmulatedSystemResult made = EmulatedSystem::Create(*setup);
  if (!made.system) {
    Log(made.error);
    return 2;
  }
  EmulatedSystem& system = *made.system;
  ReaderController& controller = system.reader(0);
  if (options.stopAnsweringAfter) {
    // Every vendor command reaches the controller, so a fault on every opcode counts them.
    controller.AddCommandFault(CommandFault{std::nullopt, *options.stopAnsweringAfter, UINT32_MAX,
                                            FaultEffect::kNoAnswer});
  }
  CardReaderDisk disk(options.cardBlocks, "Quintrel", "SD Card Reader");
  BulkOnlyReader bulkOnly(controller, disk);
  TraceFileWriter traceWriter;
  if (!traceWriter.Open(options.traceFile)) {
    Log("cannot create " + options.traceFile);
    return 2;
  }
  StatusFile status(options.statusFile);
  CommandReporter reporter(status, bulkOnly);
  reporter.Report(true);
  status.Set("restarts", "0");

  std::string error;
  GadgetIdentity identity;
  identity.serial = options.serial;
  auto gadget =
      ConfigfsGadget::Create(options.configfs, options.name, identity, options.mountPoint, error);
  if (!gadget) {
    Log(error);
    return 1;
  }
  BusPresence bus(*gadget, options, status);

  // Only the main thread takes the stop signals; the server's threads inherit the mask.
  const sigset_t stopSignals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  ServerHooks hooks;
  hooks.log = Log;
  hooks.afterVendorCommand = [&] {
    traceWriter.WriteAndClear(system.trace());
    reporter.Report(false);
  };
  hooks.configured = [&] { bus.NoteConfigured(); };
  hooks.restart = [&] {
    status.Set("restarts", std::to_string(controller.RestartCount()));
    if (const std::string saveError = system.SavePersisted(); !saveError.empty())
      Log(saveError);
    bus.LeaveAndReturn();
  };
  FunctionFsServer server(
      gadget->MountPoint(), bulkOnly, hooks,
      options.restartBeforeStatus ? RestartOrder::kBeforeStatus : RestartOrder::kAfterStatus);
  if (!server.Open(error)) {
    Log(error);
    return 1;
  }
  server.Start();
  if (!bus.Arrive())
    return 1;
  Log("serving on " + options.udc);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  bus.LeaveForGood();
  server.Stop();
  gadget->Unmount();
  traceWriter.WriteAndClear(system.trace());
  if (const std::string saveError = system.SavePersisted(); !saveError.empty())
    Log(saveError);
  reporter.Report(true);
  status.Set("state", "stopped");
  Log("stopped");
  return 0;
}

}  // namespace
}  // namespace kq::gadget

int main(int argc, char** argv) {
  using kq::gadget::Options;
  Options options;
  CLI::App app{"Serves an emulated KQ4806 card reader as a USB mass-storage gadget."};
  app.name("kq4806-gadget");
  app.add_option("--chip-type", options.chipType, "chip type the identify answer reports")
      ->check(CLI::Range(0, 255));
  app.add_option("--flash-row", options.flashRow, "part table row of the SPI flash (chip type 1)")
      ->check(CLI::Range(std::size_t{0}, kq::kFlashPartCount - 1));
  app.add_option("--flash-id", options.flashIds,
                 "OPCODE=HEX: what the flash answers to that identification opcode instead of "
                 "its row's bytes (nothing after = = no answer)");
  app.add_option("--storage-bytes", options.storageBytes, "size of the flash or sector storage");
  app.add_option("--firmware", options.firmware, "old, current, blank, or an image file");
  app.add_option("--serial", options.serial, "serial number of the reader");
  app.add_option("--fault", options.faults,
                 "OPCODE:AFTER:COUNT: commands with that opcode fail COUNT times after AFTER");
  app.add_option("--stop-answering-after", options.stopAnsweringAfter,
                 "answer this many vendor commands, then none at all");
  app.add_option("--persist", options.persist, "file that keeps the storage between runs");
  app.add_option("--trace", options.traceFile, "write every vendor command to FILE (JSON lines)");
  app.add_option("--status", options.statusFile, "keep the gadget's state in FILE");
  app.add_option("--card-blocks", options.cardBlocks,
                 "512-byte blocks of the card in the slot; 0 for no card");
  app.add_option("--udc", options.udc, "USB device controller to bind to");
  app.add_option("--configfs", options.configfs, "where configfs is mounted");
  app.add_option("--name", options.name, "name of the gadget and of its FunctionFS instance");
  app.add_option("--ffs-mount", options.mountPoint, "where to mount the FunctionFS");
  app.add_option("--restart-delay-ms", options.restartDelayMs,
                 "how long the reader stays on the bus after the restart command");
  app.add_option("--restart-pause-ms", options.restartPauseMs,
                 "how long the reader stays away after a restart");
  app.add_flag("--restart-before-status", options.restartBeforeStatus,
               "leave the bus for a restart without sending the restart command's status");
  CLI11_PARSE(app, argc, argv);
  return kq::gadget::Serve(options);
}
