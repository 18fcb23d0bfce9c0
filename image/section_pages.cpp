#include "image/section_pages.h"

#include <cstddef>

namespace kq {
namespace {

// Offset of the big-endian page count in the configuration block, or nothing.
std::optional<std::size_t> PageCountOffset(int section) {
  if (section == kSectionFw1)
    return 10;
  if (section == kSectionFw2)
    return 12;
  return std::nullopt;
}

int32_t& LengthField(FirmwareImage& image, int section) {
  return section == kSectionFw1 ? image.fw1Length : image.fw2Length;
}

}  // namespace

int32_t DeclaredSectionLength(const ConfigBlock& config, int section) {
  const auto offset = PageCountOffset(section);
  if (!offset)
    return 0;
  return config[*offset] * 65536 + config[*offset + 1] * 256;
}

bool SectionDeclared(const ConfigBlock& config, int section) {
  return DeclaredSectionLength(config, section) != 0;
}

int32_t RefreshSectionLength(FirmwareImage& image, int section) {
  if (!PageCountOffset(section))
    return 0;
  const int32_t length = DeclaredSectionLength(image.config, section);
  LengthField(image, section) = length;
  return length;
}

std::optional<uint16_t> PageCountForLength(int32_t length) {
  constexpr int64_t kPage = kFlashPageSize;
  if (length < 0)
    return std::nullopt;
  int64_t pages = length / kPage + (length % kPage != 0 ? 1 : 0);
  if (pages % 2 != 0)
    ++pages;
  if (pages > 0xFFFF)
    return std::nullopt;
  return static_cast<uint16_t>(pages);
}

bool SetSectionPages(FirmwareImage& image, int section, int32_t length) {
  const auto offset = PageCountOffset(section);
  const auto pages = PageCountForLength(length);
  if (!offset || !pages)
    return false;
  LengthField(image, section) = length;
  image.config[*offset] = static_cast<uint8_t>(*pages >> 8);
  image.config[*offset + 1] = static_cast<uint8_t>(*pages & 0xFF);
  return true;
}

}  // namespace kq
