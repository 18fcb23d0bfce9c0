#include "image/parse_image.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "image/section_pages.h"

namespace kq {
namespace {

constexpr std::size_t kHalfBlockSize = kBlockSize / 2;

// The configuration block the array brings, merged into the image's current one as a
// half-block array requires.
ConfigBlock ConfigFromArray(const ConfigBlock& current, std::span<const uint8_t> bytes) {
  ConfigBlock config{};
  if (bytes.size() == kHalfBlockSize) {
    config = current;
    std::copy(bytes.begin(), bytes.end(), config.begin());
  } else {
    std::copy_n(bytes.begin(), kBlockSize, config.begin());
  }
  return config;
}

bool ArrayHoldsDeclaredSections(std::span<const uint8_t> bytes, const ConfigBlock& config) {
  const std::size_t fw1 = static_cast<std::size_t>(DeclaredSectionLength(config, kSectionFw1));
  const std::size_t fw2 = static_cast<std::size_t>(DeclaredSectionLength(config, kSectionFw2));
  if (bytes.size() == kHalfBlockSize)
    return fw1 == 0 && fw2 == 0;
  return bytes.size() >= kBlockSize + fw1 + fw2;
}

std::vector<uint8_t> CopySection(std::span<const uint8_t> bytes, std::size_t offset,
                                 std::size_t length) {
  if (length == 0)
    return {};
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

bool ParseImage(FirmwareImage& image, std::span<const uint8_t> bytes) {
  if (bytes.size() < kBlockSize && bytes.size() != kHalfBlockSize)
    return false;
  const ConfigBlock config = ConfigFromArray(image.config, bytes);
  if (!ArrayHoldsDeclaredSections(bytes, config))
    return false;

  // Everything is copied out before the image changes, so an array that lies inside the image's
  // own buffers is read completely before they are replaced.
  const int32_t fw1Length = DeclaredSectionLength(config, kSectionFw1);
  const int32_t fw2Length = DeclaredSectionLength(config, kSectionFw2);
  const std::size_t fw1Offset = kBlockSize;
  const std::size_t fw2Offset = fw1Offset + static_cast<std::size_t>(fw1Length);
  const std::size_t trailerOffset = fw2Offset + static_cast<std::size_t>(fw2Length);
  std::vector<uint8_t> fw1 = CopySection(bytes, fw1Offset, static_cast<std::size_t>(fw1Length));
  std::vector<uint8_t> fw2 = CopySection(bytes, fw2Offset, static_cast<std::size_t>(fw2Length));
  TrailerBlock trailer;
  trailer.fill(0xFF);
  if (bytes.size() >= trailerOffset + kBlockSize) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(trailerOffset), kBlockSize,
                trailer.begin());
  }

  image.config = config;
  image.fw1Data = std::move(fw1);
  image.fw2Data = std::move(fw2);
  image.fw1Length = fw1Length;
  image.fw2Length = fw2Length;
  image.trailer = trailer;
  return true;
}

}  // namespace kq
