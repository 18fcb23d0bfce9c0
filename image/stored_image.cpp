#include "image/stored_image.h"

#include <algorithm>

#include "image/section_pages.h"

namespace kq {
namespace {

void AppendDeclared(std::vector<uint8_t>& bytes, const ConfigBlock& config, int section,
                    const std::vector<uint8_t>& data) {
  if (!SectionDeclared(config, section))
    return;
  const auto length = static_cast<std::size_t>(DeclaredSectionLength(config, section));
  bytes.insert(bytes.end(), data.begin(), data.begin() + std::min(length, data.size()));
  bytes.resize(bytes.size() + (length - std::min(length, data.size())), 0xFF);
}

}  // namespace

std::vector<uint8_t> StoredImageBytes(const ConfigBlock& config, const FirmwareImage& sections,
                                      const TrailerBlock& trailer) {
  std::vector<uint8_t> bytes(config.begin(), config.end());
  AppendDeclared(bytes, config, kSectionFw1, sections.fw1Data);
  AppendDeclared(bytes, config, kSectionFw2, sections.fw2Data);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

std::string StoredImageProblem(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 * kBlockSize)
    return "too short for a configuration block and a trailer (" + std::to_string(bytes.size()) +
           " bytes)";
  ConfigBlock config;
  std::copy_n(bytes.begin(), kBlockSize, config.begin());
  if (!HasConfigSignature(config))
    return "its configuration block lacks the signature: not an image of a reader";
  const std::size_t expected =
      2 * kBlockSize + static_cast<std::size_t>(DeclaredSectionLength(config, kSectionFw1)) +
      static_cast<std::size_t>(DeclaredSectionLength(config, kSectionFw2));
  if (bytes.size() != expected) {
    return "holds " + std::to_string(bytes.size()) +
           " bytes, but its configuration block declares " + std::to_string(expected);
  }
  return {};
}

}  // namespace kq
