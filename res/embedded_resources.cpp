#include "res/embedded_resources.h"

#include "res/carried_firmware.h"

namespace kq {

std::span<const uint8_t> EmbeddedResources::FirmwareImageBytes() const {
  return CarriedFirmwareImage();
}

std::optional<std::string> EmbeddedResources::LoadString(MessageId id) const {
  return LoadStringFor(language_, id);
}

}  // namespace kq
