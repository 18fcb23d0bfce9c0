#include "fuzz/support/scripted_transport.h"

#include <algorithm>
#include <vector>

namespace kq::fuzz {

class ScriptedDevice final : public ScsiDevice {
 public:
  explicit ScriptedDevice(ScriptedTransport& transport) : transport_(transport) {}
  ScsiOutcome Execute(const ScsiCommand& command) override { return transport_.Answer(command); }

 private:
  ScriptedTransport& transport_;
};

OpenedDisk ScriptedTransport::Open(std::u16string_view) {
  const ScsiOutcome gone = ScsiOutcome::Failed(ScsiFailure::kGone);
  if (input_.remaining_bytes() == 0)
    return {nullptr, gone};
  // One in sixteen opens fails, as a reader that just left would.
  if ((input_.ConsumeIntegral<uint8_t>() & 0x0F) == 0x0F)
    return {nullptr, gone};
  return {std::make_unique<ScriptedDevice>(*this), {}};
}

ScsiOutcome ScriptedTransport::Answer(const ScsiCommand& command) {
  ++commandsSeen_;
  if (input_.remaining_bytes() == 0)
    return ScsiOutcome::Failed(ScsiFailure::kTimeout);
  const uint8_t shape = input_.ConsumeIntegral<uint8_t>();
  if ((shape & 0x80) != 0)
    return ScsiOutcome::Failed(ScsiFailure::kIoError);  // the platform call itself failed
  // Mostly good answers; otherwise any status byte a device may send.
  const uint8_t status = (shape & 0x40) != 0 ? input_.ConsumeIntegral<uint8_t>() : 0;
  if (command.direction == DataDirection::kIn) {
    // A device may send fewer bytes than asked for; the rest keeps what the buffer held.
    const std::vector<uint8_t> answer =
        input_.ConsumeBytes<uint8_t>(std::min<std::size_t>(command.data.size(), 64));
    std::copy(answer.begin(), answer.end(), command.data.begin());
  }
  return ScsiOutcome::Answered(status);
}

}  // namespace kq::fuzz
