#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/emulated_system.h"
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

// The tool's shared state and procedures, wired to an emulated computer, as the window runs them.
class ToolOnEmulator {
 public:
  explicit ToolOnEmulator(const EmulatorSetup& setup) {
    auto created = EmulatedSystem::Create(setup);
    if (!created.system)
      ADD_FAILURE() << created.error;
    system = std::move(created.system);
    InitFirmwareImage(state.deviceImage);
    InitFirmwareImage(state.programImage);
    EXPECT_TRUE(LoadProgramImage(resources, host, state.programImage, state.imageFw1Version,
                                 state.imageFw2Version));
  }
  explicit ToolOnEmulator(const EmulatedReaderSetup& reader)
      : ToolOnEmulator(EmulatorSetup{{reader}, 0}) {}

  ProcedureContext Context() { return {state, host, system->ports()}; }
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
    return ReadWholeStorage(system->reader(reader));
  }

  EmbeddedResources resources;
  std::unique_ptr<EmulatedSystem> system;
  ToolState state;
  RecordingHost host;
};

}  // namespace kq::testing
