#include "image/firmware_image.h"

#include "image/default_config_block.h"

namespace kq {

void InitFirmwareImage(FirmwareImage& image) {
  image.trailer.fill(0xFF);
  image.config = DefaultConfigBlock();
  ReleaseSections(image);
  image.fw1Length = 0;
  image.fw2Length = 0;
}

void ReleaseSections(FirmwareImage& image) {
  // Swapping with a fresh vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(image.fw1Data);
  std::vector<uint8_t>().swap(image.fw2Data);
}

bool HasConfigSignature(const ConfigBlock& config) {
  return (config[0] | (config[1] << 8)) == kConfigSignature;
}

}  // namespace kq
