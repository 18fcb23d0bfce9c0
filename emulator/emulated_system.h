#pragma once

#include <cstddef>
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
class EmulatedSystem {
 public:
  // Builds the readers (storage content, persisted storage, faults) and the device tree. Never
  // throws; a setup that cannot be built gives an error instead of a system.
  static EmulatedSystemResult Create(const EmulatorSetup& setup);

  ~EmulatedSystem();
  EmulatedSystem(const EmulatedSystem&) = delete;
  EmulatedSystem& operator=(const EmulatedSystem&) = delete;

  // What discovery and the device commands need; disks open through every slot's path.
  DiscoveryPorts ports();

  EmulatedDeviceTree& tree() { return tree_; }
  EmulatedTransport& transport() { return transport_; }
  // The transport the tool uses: the emulated one, with the second slots' paths added.
  ScsiTransport& scsi() { return slotPaths_; }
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

  // The persist files are written as the storage changes; this reports the first write that
  // failed, or empty.
  std::string SavePersisted();

 private:
  explicit EmulatedSystem(DeviceNaming naming);
  std::string AddReader(const EmulatedReaderSetup& setup, std::size_t index);

  VirtualClock clock_;
  InProcessNamedMutexFactory mutexes_;
  // The tree outlives the readers (owned by the transport): they report their presence to it.
  EmulatedDeviceTree tree_;
  EmulatedTransport transport_;
  DiskPathAliases slotPaths_;
  std::vector<std::unique_ptr<PersistWriter>> persist_;
  MemoryStateStore stateStore_;
  UpdateRecords records_{stateStore_};
};

}  // namespace kq
