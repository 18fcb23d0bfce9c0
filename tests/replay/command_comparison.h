#pragma once

#include <optional>
#include <span>
#include <string>

#include "emulator/bug_report.h"

namespace kq::testing {

// Where the tool's commands first differ from a recording's, in words ("command 812: the tool
// sent e7 04 ... where the recording has e8 04 ..."), counting the recording's commands from 1;
// nothing when they agree. Commands agree in their command block, direction, data length, the
// data the tool sent and whether the reader accepted them. The polls of the flash's status
// between two commands agree as a run, however many there were: how often the tool had to ask
// depends on how long the flash was busy.
std::optional<std::string> FirstDifference(std::span<const RecordedCommand> recording,
                                           std::span<const RecordedCommand> replay);

// A status poll: an SPI transaction in that carries only the read-status opcode.
bool IsStatusPoll(const RecordedCommand& command);

}  // namespace kq::testing
