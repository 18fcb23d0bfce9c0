#include "fuzz/support/scripted_transport.h"

#include <algorithm>
#include <vector>

namespace kq::fuzz {

class ScriptedDevice final : public ScsiDevice {
 public:
  explicit ScriptedDevice(ScriptedTransport& transport) : transport_(transport) {}
  bool Execute(PassThroughRequest& request) override { return transport_.Answer(request); }

 private:
  ScriptedTransport& transport_;
};

std::unique_ptr<ScsiDevice> ScriptedTransport::Open(std::u16string_view) {
  if (input_.remaining_bytes() == 0)
    return nullptr;
  // One in sixteen opens fails, as a reader that just left would.
  if ((input_.ConsumeIntegral<uint8_t>() & 0x0F) == 0x0F)
    return nullptr;
  return std::make_unique<ScriptedDevice>(*this);
}

bool ScriptedTransport::Answer(PassThroughRequest& request) {
  ++commandsSeen_;
  if (input_.remaining_bytes() == 0)
    return false;
  const uint8_t shape = input_.ConsumeIntegral<uint8_t>();
  if ((shape & 0x80) != 0)
    return false;  // the platform call itself failed
  // Mostly good answers; otherwise any status byte a device may send.
  request.ScsiStatus = (shape & 0x40) != 0 ? input_.ConsumeIntegral<uint8_t>() : 0;
  if (request.DataIn == 1 && request.DataBuffer != nullptr) {
    // A device may send fewer bytes than asked for; the rest keeps what the buffer held.
    const std::vector<uint8_t> answer =
        input_.ConsumeBytes<uint8_t>(std::min<std::size_t>(request.DataTransferLength, 64));
    std::copy(answer.begin(), answer.end(), static_cast<uint8_t*>(request.DataBuffer));
  }
  return true;
}

}  // namespace kq::fuzz
