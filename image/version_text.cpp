#include "image/version_text.h"

#include <algorithm>
#include <span>
#include <vector>

#include "image/parse_image.h"
#include "image/section_pages.h"

namespace kq {
namespace {

constexpr std::size_t kIdentificationFields = 5;

struct SectionMarker {
  std::string_view marker;
  std::size_t window;
  const std::vector<uint8_t>* data;
};

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t separator = text.find('_', start);
    if (separator == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, separator - start));
    start = separator + 1;
  }
}

// The identification text starting at the first marker, at most window bytes and never past
// the section's end, cut at the first zero byte. Empty when the marker is not there.
std::string FindIdentification(std::span<const uint8_t> section, const SectionMarker& marker) {
  if (section.size() <= marker.marker.size())
    return {};
  const auto match =
      std::search(section.begin(), section.end(), marker.marker.begin(), marker.marker.end(),
                  [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); });
  if (match == section.end())
    return {};
  const auto available = static_cast<std::size_t>(section.end() - match);
  const auto windowEnd = match + static_cast<std::ptrdiff_t>(std::min(marker.window, available));
  const auto textEnd = std::find(match, windowEnd, uint8_t{0});
  return std::string(match, textEnd);
}

}  // namespace

std::string VersionFromIdentification(std::string_view identification) {
  const std::vector<std::string_view> fields = SplitFields(identification);
  if (fields.size() != kIdentificationFields)
    return {};
  return std::string(fields[3]) + std::string(fields[4]);
}

std::string ExtractVersionText(FirmwareImage& image, int section) {
  SectionMarker marker;
  if (section == kSectionFw1) {
    marker = {kFw1Marker, kFw1TextWindow, &image.fw1Data};
  } else if (section == kSectionFw2) {
    marker = {kFw2Marker, kFw2TextWindow, &image.fw2Data};
  } else {
    return {};
  }
  const auto declared = static_cast<std::size_t>(RefreshSectionLength(image, section));
  const std::span<const uint8_t> bytes(marker.data->data(),
                                       std::min(declared, marker.data->size()));
  std::string version = VersionFromIdentification(FindIdentification(bytes, marker));
  if (section == kSectionFw2 && version.size() > kFw2VersionLength) {
    version.resize(kFw2VersionLength);
  }
  return version;
}

ImageVersions VersionsOfImage(std::span<const uint8_t> bytes) {
  FirmwareImage image;
  InitFirmwareImage(image);
  ImageVersions versions;
  if (ParseImage(image, bytes)) {
    versions.fw1 = ExtractVersionText(image, kSectionFw1);
    versions.fw2 = ExtractVersionText(image, kSectionFw2);
  }
  ReleaseSections(image);
  return versions;
}

}  // namespace kq
