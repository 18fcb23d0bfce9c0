#pragma once

#include <cstddef>
#include <string>

#include "bench/part_classes.h"
#include "emulator/emulator_setup.h"
#include "ports/message_box.h"
#include "procedures/tool_state.h"

namespace kq::bench {

// Readers of one kind that carry the old firmware, so that the tool offers the update; each
// presents its own serial number (ReaderSerial).
EmulatorSetup ReadersWithOldFirmware(const PartClass& partClass, std::size_t count);
std::string ReaderSerial(std::size_t index);

// The program state as the window holds it before the first check: both images at their
// defaults, then the carried image loaded. False when the carried image does not load.
bool PrepareToolState(ToolState& state, MessageBoxHost& host);

}  // namespace kq::bench
