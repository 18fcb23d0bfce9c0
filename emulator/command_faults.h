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
};

class CommandFaults {
 public:
  void Add(const CommandFault& fault) { armed_.push_back({fault, 0}); }
  void Clear() { armed_.clear(); }
  // Counts one arriving command against every fault; the effect of the first fault it falls in.
  std::optional<FaultEffect> Check(std::span<const uint8_t> cdb);

 private:
  struct Armed {
    CommandFault fault;
    uint64_t seen;
  };
  std::vector<Armed> armed_;
};

}  // namespace kq
