#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/emulated_system.h"
#include "emulator/reader_storage_content.h"
#include "emulator/storage_image.h"
#include "image/load_program_image.h"
#include "procedures/procedures.h"
#include "recording_host.h"
#include "res/embedded_resources.h"

namespace kq::testing {

inline EmulatedReaderSetup Reader(uint8_t chipType = 1, uint32_t row = 61) {
  EmulatedReaderSetup reader;
  reader.chipType = chipType;
  reader.flashRow = row;
  return reader;
}

// A 64 KiB part (row 17) holding old firmware that fits it: FW2 cut to 60 pages, which still hold
// its identification text. The carried image does not fit such a part.
inline EmulatedReaderSetup SmallPartWithOldFirmware(std::u16string_view serial) {
  std::vector<uint8_t> small = OldCarriedImage().value();
  constexpr std::size_t kFw1Length = 26112;
  constexpr std::size_t kFw2Pages = 60;
  small.resize(kBlockSize + kFw1Length + kFw2Pages * 256);
  small[12] = 0x00;
  small[13] = kFw2Pages;
  EmulatedReaderSetup reader = Reader(1, 17);
  reader.recordedStorage = StorageAfterUpdate(small, ConfigBlockWithSerial(serial).value()).bytes;
  return reader;
}

// The journals of updates that are not finished, of the computer's records (set-aside ones, and
// the notes beside them, aside).
inline std::vector<std::string> LiveJournals(EmulatedSystem& computer) {
  std::vector<std::string> live;
  for (std::string& name : computer.stateStore().List(StateFolder::kJournals)) {
    if (name.ends_with(".journal"))
      live.push_back(std::move(name));
  }
  return live;
}

// One process of the tool on an emulated computer, as the window runs the procedures: its own
// shared state and window, the computer's readers and the computer's journals and backups. A
// second one on the same computer is a fresh process: it knows nothing of the first one but
// what the readers and the records keep.
class ProcessOnEmulator {
 public:
  explicit ProcessOnEmulator(EmulatedSystem* computer) : computer_(computer) {
    InitFirmwareImage(state.deviceImage);
    InitFirmwareImage(state.programImage);
    EXPECT_TRUE(LoadProgramImage(resources, host, state.programImage, state.imageFw1Version,
                                 state.imageFw2Version));
  }

  ProcedureContext Context() { return {state, host, computer_->ports(), &computer_->records()}; }
  MessageId Check() {
    host.ClearRecord();
    auto context = Context();
    return CheckDeviceProc(context);
  }
  MessageId Report() {
    auto context = Context();
    return ReportVersion(context);
  }
  MessageId Update() {
    host.ClearRecord();
    auto context = Context();
    return UpdateFirmwareProc(context);
  }
  std::vector<uint8_t> Storage(std::size_t reader = 0) {
    return ReadWholeStorage(computer_->reader(reader));
  }

  EmbeddedResources resources;
  ToolState state;
  RecordingHost host;

 protected:
  EmulatedSystem* computer_;
};

// The emulated computer of a ToolOnEmulator, made before the process that runs on it.
struct EmulatedComputer {
  explicit EmulatedComputer(const EmulatorSetup& setup) {
    auto created = EmulatedSystem::Create(setup);
    if (!created.system)
      ADD_FAILURE() << created.error;
    system = std::move(created.system);
  }
  std::unique_ptr<EmulatedSystem> system;
};

// The tool's shared state and procedures, wired to an emulated computer of their own.
class ToolOnEmulator : public EmulatedComputer, public ProcessOnEmulator {
 public:
  explicit ToolOnEmulator(const EmulatorSetup& setup)
      : EmulatedComputer(setup), ProcessOnEmulator(system.get()) {}
  explicit ToolOnEmulator(const EmulatedReaderSetup& reader)
      : ToolOnEmulator(EmulatorSetup{{reader}, 0}) {}

  // A new process of the tool on the same computer.
  std::unique_ptr<ProcessOnEmulator> FreshProcess() {
    return std::make_unique<ProcessOnEmulator>(system.get());
  }
  // The same process on another computer (as if the reader had been swapped for another).
  void MoveTo(std::unique_ptr<EmulatedSystem> other) {
    system = std::move(other);
    computer_ = system.get();
  }
};

}  // namespace kq::testing
