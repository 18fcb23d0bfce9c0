#include "scripted_spi_reader.h"

#include <algorithm>
#include <cstring>

namespace kq::testing {
namespace {

constexpr uint8_t kSpiCommandIn = 0xE8;
constexpr uint8_t kCheckCondition = 2;

class ScriptedDevice : public ScsiDevice {
 public:
  explicit ScriptedDevice(ScriptedSpiReader& reader) : reader_(reader) {}
  bool Execute(PassThroughRequest& request) override {
    reader_.Execute(request);
    return true;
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

std::unique_ptr<ScsiDevice> ScriptedSpiReader::Open(std::u16string_view) {
  return std::make_unique<ScriptedDevice>(*this);
}

void ScriptedSpiReader::Execute(PassThroughRequest& request) {
  request.ScsiStatus = kCheckCondition;
  if (request.Cdb[0] != kSpiCommandIn || request.DataIn != kScsiIoctlDataIn) {
    ++refusedOther;
    return;
  }
  const uint8_t opcode = request.Cdb[8];
  sent.push_back({opcode, request.Cdb[1],
                  static_cast<uint32_t>(request.Cdb[4] << 8 | request.Cdb[5]),
                  request.DataTransferLength, mutex_.held});

  auto& script = replies[opcode];
  if (script.empty())
    return;
  const Reply reply = script.front();
  script.pop_front();
  if (!reply)
    return;
  const std::size_t length = std::min<std::size_t>(reply->size(), request.DataTransferLength);
  if (length > 0)
    std::memcpy(request.DataBuffer, reply->data(), length);
  request.ScsiStatus = 0;
}

}  // namespace kq::testing
