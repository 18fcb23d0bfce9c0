#include "scripted_spi_reader.h"

#include <algorithm>

namespace kq::testing {
namespace {

constexpr uint8_t kSpiCommandIn = 0xE8;
constexpr uint8_t kCheckCondition = 2;

class ScriptedDevice : public ScsiDevice {
 public:
  explicit ScriptedDevice(ScriptedSpiReader& reader) : reader_(reader) {}
  ScsiOutcome Execute(const ScsiCommand& command) override {
    return ScsiOutcome::Answered(reader_.Execute(command));
  }

 private:
  ScriptedSpiReader& reader_;
};

}  // namespace

bool FakeCommandMutex::Wait(uint32_t timeoutMs) {
  ++waits;
  lastTimeoutMs = timeoutMs;
  if (refuse)
    return false;
  held = true;
  return true;
}

void FakeCommandMutex::Release() {
  ++releases;
  held = false;
}

OpenedDisk ScriptedSpiReader::Open(std::u16string_view) {
  return {std::make_unique<ScriptedDevice>(*this), {}};
}

uint8_t ScriptedSpiReader::Execute(const ScsiCommand& command) {
  const std::span<const uint8_t> cdb = command.cdb;
  if (cdb.size() != 16 || cdb[0] != kSpiCommandIn || command.direction != DataDirection::kIn) {
    ++refusedOther;
    return kCheckCondition;
  }
  const uint8_t opcode = cdb[8];
  sent.push_back({opcode, cdb[1], static_cast<uint32_t>(cdb[4] << 8 | cdb[5]),
                  static_cast<uint32_t>(command.data.size()), mutex_.held});

  auto& script = replies[opcode];
  if (script.empty())
    return kCheckCondition;
  const Reply reply = script.front();
  script.pop_front();
  if (!reply)
    return kCheckCondition;
  const std::size_t length = std::min(reply->size(), command.data.size());
  std::copy_n(reply->begin(), length, command.data.begin());
  return 0;
}

}  // namespace kq::testing
