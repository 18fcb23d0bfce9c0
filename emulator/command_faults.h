#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kq {

enum class FaultEffect : uint8_t {
  kCheckCondition,  // the reader refuses the command and changes nothing
  kNoAnswer,        // the reader stays silent: the transport call fails
  kPowerCut,        // the power goes before the command reaches the storage
  // The power goes while the reader carries the command out: an operation the flash is still busy
  // with, or the one the command starts, is left half done (as the fault's seed decides); a
  // command that finds and starts none is cut before it reaches the storage.
  kPowerCutInside,
  kStop,  // the reader's stop action runs as the command arrives, then the command goes on
};

// Commands that fail on demand: of the commands that match (the opcode's, or every command when
// no opcode is given, which makes `after` a command index; with a command block, only commands
// with exactly that block), counted from when the fault is added, the first `after` pass and the
// next `count` fail.
struct CommandFault {
  std::optional<uint8_t> opcode{};
  uint64_t after = 0;
  uint32_t count = 1;
  FaultEffect effect = FaultEffect::kCheckCondition;
  std::vector<uint8_t> cdb{};
  uint64_t seed = 0;  // kPowerCutInside: which half-done state the operation is left in
};

// What a fault does to one command.
struct FaultStrike {
  FaultEffect effect = FaultEffect::kCheckCondition;
  uint64_t seed = 0;
};

class CommandFaults {
 public:
  void Add(const CommandFault& fault) { armed_.push_back({fault, 0}); }
  void Clear() { armed_.clear(); }
  // Counts one arriving command against every fault; what the first fault it falls in does.
  std::optional<FaultStrike> Check(std::span<const uint8_t> cdb);

 private:
  struct Armed {
    CommandFault fault;
    uint64_t seen;
  };
  std::vector<Armed> armed_;
};

}  // namespace kq
