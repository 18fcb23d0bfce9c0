#include "emulator/command_faults.h"

namespace kq {

std::optional<FaultEffect> CommandFaults::Check(uint8_t opcode) {
  std::optional<FaultEffect> effect;
  for (auto& armed : armed_) {
    if (armed.fault.opcode && *armed.fault.opcode != opcode)
      continue;
    const uint64_t position = armed.seen++;
    const bool inWindow =
        position >= armed.fault.after && position - armed.fault.after < armed.fault.count;
    if (inWindow && !effect)
      effect = armed.fault.effect;
  }
  return effect;
}

}  // namespace kq
