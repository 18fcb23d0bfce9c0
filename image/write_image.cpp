#include "image/write_image.h"

#include <algorithm>
#include <vector>

#include "image/section_pages.h"

namespace kq {
namespace {

bool SectionHoldsDeclaredBytes(const std::vector<uint8_t>& data, int32_t length) {
  return data.size() >= static_cast<std::size_t>(length);
}

// Copies bytes to buffer[offset...] and returns the offset just behind them.
template <typename Bytes>
std::size_t Put(std::span<uint8_t> buffer, std::size_t offset, const Bytes& bytes,
                std::size_t length) {
  std::copy_n(bytes.begin(), length, buffer.begin() + static_cast<std::ptrdiff_t>(offset));
  return offset + length;
}

}  // namespace

std::size_t WriteImageLength(FirmwareImage& programImage) {
  const auto fw1 = static_cast<std::size_t>(RefreshSectionLength(programImage, kSectionFw1));
  const auto fw2 = static_cast<std::size_t>(RefreshSectionLength(programImage, kSectionFw2));
  return kBlockSize + fw1 + fw2 + kBlockSize;
}

bool AssembleWriteImage(const FirmwareImage& deviceImage, FirmwareImage& programImage,
                        std::span<uint8_t> buffer) {
  const std::size_t total = WriteImageLength(programImage);
  const int32_t fw1Length = programImage.fw1Length;
  const int32_t fw2Length = programImage.fw2Length;
  if (buffer.size() < total || !SectionHoldsDeclaredBytes(programImage.fw1Data, fw1Length) ||
      !SectionHoldsDeclaredBytes(programImage.fw2Data, fw2Length)) {
    return false;
  }
  std::size_t offset = Put(buffer, 0, deviceImage.config, kBlockSize);
  offset = Put(buffer, offset, programImage.fw1Data, static_cast<std::size_t>(fw1Length));
  offset = Put(buffer, offset, programImage.fw2Data, static_cast<std::size_t>(fw2Length));
  Put(buffer, offset, deviceImage.trailer, kBlockSize);
  return true;
}

}  // namespace kq
