#include "emulator/command_faults.h"

#include <algorithm>

namespace kq {

std::optional<FaultStrike> CommandFaults::Check(std::span<const uint8_t> cdb) {
  const uint8_t opcode = cdb.empty() ? 0 : cdb[0];
  std::optional<FaultStrike> strike;
  for (auto& armed : armed_) {
    if (armed.fault.opcode && *armed.fault.opcode != opcode)
      continue;
    if (!armed.fault.cdb.empty() && !std::ranges::equal(armed.fault.cdb, cdb))
      continue;
    const uint64_t position = armed.seen++;
    const bool inWindow =
        position >= armed.fault.after && position - armed.fault.after < armed.fault.count;
    if (inWindow && !strike)
      strike = FaultStrike{armed.fault.effect, armed.fault.seed};
  }
  return strike;
}

}  // namespace kq
