#include "image/version_record.h"

#include <algorithm>

namespace kq {
namespace {

constexpr std::size_t kLongestPackableText = 2 * (0xFF - 1) + 1;

}  // namespace

uint8_t VersionCharValue(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F')
    return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f')
    return static_cast<uint8_t>(c - 'a' + 10);
  return 0xFF;
}

std::vector<uint8_t> PackVersionRecord(std::string_view text) {
  if (text.size() > kLongestPackableText)
    return {};
  const std::size_t pairs = text.size() / 2;
  std::vector<uint8_t> record;
  record.reserve(pairs + 1);
  record.push_back(static_cast<uint8_t>(pairs + 1));
  for (std::size_t i = 0; i < pairs; ++i) {
    const unsigned packed = VersionCharValue(text[2 * i]) * 16u + VersionCharValue(text[2 * i + 1]);
    record.push_back(static_cast<uint8_t>(packed & 0xFF));
  }
  return record;
}

bool StoreVersionText(FirmwareImage& image, int section, std::string_view text) {
  std::size_t offset = kVersionRecordOffset;
  if (section == kSectionFw2) {
    offset += image.trailer[kVersionRecordOffset];
  } else if (section != kSectionFw1) {
    return false;
  }
  const std::vector<uint8_t> record = PackVersionRecord(text);
  if (record.empty() || offset + record.size() > image.trailer.size())
    return false;
  std::copy(record.begin(), record.end(),
            image.trailer.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

}  // namespace kq
