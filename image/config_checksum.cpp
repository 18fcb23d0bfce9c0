#include "image/config_checksum.h"

namespace kq {

uint16_t ConfigChecksum(const ConfigBlock& config) {
  uint16_t sum = 0;
  for (uint8_t byte : config) {
    sum = static_cast<uint16_t>(sum + byte);
  }
  return sum;
}

bool TrailerConfirms(const ConfigBlock& config, const TrailerBlock& trailer) {
  const auto stored = static_cast<uint16_t>(trailer[kConfigChecksumOffset] << 8 |
                                            trailer[kConfigChecksumOffset + 1]);
  return stored == ConfigChecksum(config);
}

bool StoreConfigChecksum(FirmwareImage& image) {
  const uint16_t sum = ConfigChecksum(image.config);
  image.trailer[kConfigChecksumOffset] = static_cast<uint8_t>(sum >> 8);
  image.trailer[kConfigChecksumOffset + 1] = static_cast<uint8_t>(sum & 0xFF);
  return true;
}

}  // namespace kq
