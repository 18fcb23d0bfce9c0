#include "bench/starting_point.h"

#include "image/load_program_image.h"
#include "res/embedded_resources.h"

namespace kq::bench {

EmulatorSetup ReadersWithOldFirmware(const PartClass& partClass, std::size_t count) {
  EmulatorSetup setup;
  for (std::size_t index = 0; index < count; ++index) {
    EmulatedReaderSetup reader;
    reader.chipType = partClass.chipType;
    reader.flashRow = partClass.flashRow;
    reader.firmware = FirmwareChoice::Old();
    reader.serial = ReaderSerial(index);
    setup.readers.push_back(reader);
  }
  return setup;
}

std::string ReaderSerial(std::size_t index) {
  const std::string number = std::to_string(index + 1);
  return "QUINTRELMP" + std::string(9 - number.size(), '0') + number;
}

bool PrepareToolState(ToolState& state, MessageBoxHost& host) {
  InitFirmwareImage(state.deviceImage);
  InitFirmwareImage(state.programImage);
  const EmbeddedResources resources;
  return LoadProgramImage(resources, host, state.programImage, state.imageFw1Version,
                          state.imageFw2Version);
}

}  // namespace kq::bench
