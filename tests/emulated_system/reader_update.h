#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "emulator/emulated_system.h"
#include "emulator/storage_image.h"
#include "image/load_program_image.h"
#include "procedures/procedures.h"
#include "procedures/recording_host.h"
#include "res/embedded_resources.h"

namespace kq::test {

inline std::string SerialOf(std::size_t reader) {
  return "QUINTRELMP00000000" + std::to_string(reader + 1);
}

// Readers that carry the old firmware, each with its own serial number (SerialOf).
inline EmulatorSetup OldReaders(std::size_t count, uint8_t chipType, uint32_t flashRow = 61) {
  EmulatorSetup setup;
  for (std::size_t reader = 0; reader < count; ++reader) {
    EmulatedReaderSetup one;
    one.chipType = chipType;
    one.flashRow = flashRow;
    one.serial = SerialOf(reader);
    setup.readers.push_back(one);
  }
  return setup;
}

// What one thread of the tool does with one reader of a computer: a check, the version report
// (which must offer the update) and the update, with a program state and a window of its own and
// the reader chosen by its serial number. The result is 0, or the first step's that went wrong.
inline MessageId CheckAndUpdateOnce(EmulatedSystem& computer, std::size_t reader) {
  const EmbeddedResources resources;
  testing::RecordingHost host;
  ToolState state;
  InitFirmwareImage(state.deviceImage);
  InitFirmwareImage(state.programImage);
  if (!LoadProgramImage(resources, host, state.programImage, state.imageFw1Version,
                        state.imageFw2Version)) {
    return -1;
  }
  ProcedureContext context{state, host, computer.ports(), &computer.records(),
                           ReaderChoice::Serial(SerialOf(reader))};
  if (const MessageId check = CheckDeviceProc(context); check != 0)
    return check;
  if (const MessageId report = ReportVersion(context); report != msg::kOldFirmware)
    return report;
  return UpdateFirmwareProc(context);
}

// The same, once: a reader that another thread's discovery is identifying at that moment is
// waited for, not reported in use.
inline MessageId CheckAndUpdate(EmulatedSystem& computer, std::size_t reader) {
  return CheckAndUpdateOnce(computer, reader);
}

inline std::vector<std::vector<uint8_t>> AllStorage(EmulatedSystem& computer) {
  std::vector<std::vector<uint8_t>> storage;
  for (std::size_t reader = 0; reader < computer.readerCount(); ++reader)
    storage.push_back(ReadWholeStorage(computer.reader(reader)));
  return storage;
}

// Every reader of `actual` holds what the same reader of `expected` holds.
inline void ExpectSameStorage(EmulatedSystem& actual, EmulatedSystem& expected) {
  const auto got = AllStorage(actual);
  const auto want = AllStorage(expected);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t reader = 0; reader < got.size(); ++reader) {
    const auto differs = std::mismatch(got[reader].begin(), got[reader].end(), want[reader].begin(),
                                       want[reader].end());
    EXPECT_TRUE(differs.first == got[reader].end() && differs.second == want[reader].end())
        << "reader " << reader << " differs from byte " << (differs.first - got[reader].begin());
  }
}

}  // namespace kq::test
