#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/enumerate_devices.h"
#include "emulator/command_trace.h"
#include "emulator/disk_path_aliases.h"
#include "emulator/emulated_device_tree.h"
#include "emulator/emulated_transport.h"
#include "emulator/emulator_setup.h"
#include "emulator/in_process_named_mutex.h"
#include "emulator/memory_state_store.h"
#include "emulator/persist_file.h"
#include "emulator/reader_clocks.h"
#include "emulator/reader_controller.h"
#include "emulator/virtual_clock.h"
#include "recovery/update_records.h"

namespace kq {

class EmulatedSystem;

struct EmulatedSystemResult {
  std::unique_ptr<EmulatedSystem> system;
  std::string error;  // one line naming the setting at fault, e.g. "readers[0].persist: ..."
};

// A computer with emulated card readers and other USB devices, ready to stand in for the real
// device tree, pass-through transport and named mutexes: the command-line tool, the desktop demo
// and the tests plug ports() in where the platform's would go.
//
// Reader i of the setup is reader(i), reader i of the tree and of the transport, and carries
// index i in the trace.
//
// In virtual time all readers share one clock, which moves only with the commands and the tool's
// pauses; nothing sleeps for real. At device speed each reader keeps a clock of its own, and real
// time follows it (see ReaderClocks): commands to different readers from different threads then
// take their time side by side, as on real hardware, while each reader sees exactly the commands
// and times it would see in virtual time.
class EmulatedSystem {
 public:
  // Builds the readers (storage content, persisted storage, faults) and the device tree, in
  // virtual time. Never throws; a setup that cannot be built gives an error instead of a system.
  static EmulatedSystemResult Create(const EmulatorSetup& setup);
  // The same at device speed: a command, or a pause of the tool, returns once it has taken its
  // time on `realClock`, which must outlive the system.
  static EmulatedSystemResult CreateAtDeviceSpeed(const EmulatorSetup& setup, Clock& realClock);

  ~EmulatedSystem();
  EmulatedSystem(const EmulatedSystem&) = delete;
  EmulatedSystem& operator=(const EmulatedSystem&) = delete;

  // What discovery and the device commands need; disks open through every slot's path. The
  // clock is the tool's: clock() in virtual time; at device speed the clock of the reader the
  // calling thread sent its last command to.
  DiscoveryPorts ports();

  EmulatedDeviceTree& tree() { return tree_; }
  EmulatedTransport& transport() { return transport_; }
  // The transport the tool uses: the emulated one, with the second slots' paths added.
  ScsiTransport& scsi() { return slotPaths_; }
  // Every reader's clock in virtual time. At device speed each reader has its own
  // (reader(i).Clock()), and this one counts only the pauses of threads that have not sent a
  // command yet.
  VirtualClock& clock() { return clock_; }
  InProcessNamedMutexFactory& mutexes() { return mutexes_; }
  CommandTrace& trace() { return transport_.Trace(); }
  std::size_t readerCount() const { return transport_.ReaderCount(); }
  ReaderController& reader(std::size_t index) { return transport_.Reader(index); }

  // The trace as JSON lines: one object per command, each line ended by '\n'.
  std::string TraceJsonLines() { return transport_.Trace().JsonLines(); }

  // Journals and backups of this computer's tool, kept in memory (the demo, tests).
  UpdateRecords& records() { return records_; }
  MemoryStateStore& stateStore() { return stateStore_; }

  // What a power-cut fault of the emulator file does besides cutting the reader's power (the
  // command-line tool ends its process).
  void SetPowerCutAction(ReaderController::PowerCutAction action);
  // What a stop fault of the emulator file does (the command-line tool stops its process until it
  // is continued); see ReaderController::SetStopAction.
  void SetStopAction(ReaderController::StopAction action);

  // The persist files (and the status files beside them) are written as the storage changes;
  // this reports the first write that failed, or empty.
  std::string SavePersisted();

  // A persist file is a reader that several programs may reach: each claims it through the
  // platform's lock on the file, as a program claims a real reader's disk, and takes the
  // storage and the flash's status as the files hold them then (another program may have
  // written them meanwhile). Without
  // this, the readers of one system belong to its program alone.
  struct PersistFileLocks {
    std::function<std::unique_ptr<DiskClaim>(const std::string& path)> lock;
    std::function<bool(const std::string& path)> locked;
  };
  void ShareThePersistFiles(const PersistFileLocks& locks);

 private:
  EmulatedSystem(DeviceNaming naming, Clock* realClock);
  static EmulatedSystemResult Build(const EmulatorSetup& setup, Clock* realClock);
  std::string AddReader(const EmulatedReaderSetup& setup, std::size_t index);
  Clock& ToolClock();

  VirtualClock clock_;
  // At device speed only; outlives the readers, which run on its clocks.
  std::unique_ptr<ReaderClocks> readerClocks_;
  InProcessNamedMutexFactory mutexes_;
  // The tree outlives the readers (owned by the transport): they report their presence to it.
  EmulatedDeviceTree tree_;
  EmulatedTransport transport_;
  DiskPathAliases slotPaths_;
  std::vector<std::unique_ptr<PersistWriter>> persist_;
  // The persist file of each reader that has one, by the reader's index.
  std::vector<std::pair<std::size_t, std::string>> persistPaths_;
  MemoryStateStore stateStore_;
  UpdateRecords records_{stateStore_};
};

}  // namespace kq
