#include "image/section_data.h"

#include <vector>

namespace kq {
namespace {

bool ReplaceSection(std::vector<uint8_t>& section, std::span<const uint8_t> bytes) {
  if (bytes.empty())
    return false;
  // Copied before the old buffer goes, in case the bytes lie inside it.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  section = std::move(copy);
  return true;
}

}  // namespace

bool StoreFw1Data(FirmwareImage& image, std::span<const uint8_t> bytes) {
  return ReplaceSection(image.fw1Data, bytes);
}

bool StoreFw2Data(FirmwareImage& image, std::span<const uint8_t> bytes) {
  return ReplaceSection(image.fw2Data, bytes);
}

}  // namespace kq
