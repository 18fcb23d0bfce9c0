#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image/firmware_image.h"

namespace kq {

// The identification texts inside the code begin with these markers and go on with '_'-separated
// fields: marker_field_field_field_field.
inline constexpr std::string_view kFw1Marker = "USB 3.0 SD Card Reader";
inline constexpr std::string_view kFw2Marker = "Lightning SD Card Reader";
// How many bytes from the marker on make up the identification text at most.
inline constexpr std::size_t kFw1TextWindow = 52;
inline constexpr std::size_t kFw2TextWindow = 68;
// An FW2 version text keeps this many characters at most.
inline constexpr std::size_t kFw2VersionLength = 12;

// The version text of section 1 (FW1) or 2 (FW2): the fourth and fifth field of the first
// identification text in the section, joined; empty when the section, its marker or exactly five
// fields are missing, and for any other section number. Refreshes the section's length field
// from its page count and changes nothing else. Searches no further than the shorter of the
// declared length and the bytes actually held, so a buffer that disagrees with its page count is
// never overrun. Bytes are taken as they are (ASCII in practice); the text ends at the first zero.
std::string ExtractVersionText(FirmwareImage& image, int section);

// The FW1 and FW2 version texts of an image given as bytes (configuration block, FW1, FW2,
// trailer); empty where the image's code carries none that can be read.
struct ImageVersions {
  std::string fw1;
  std::string fw2;
};
ImageVersions VersionsOfImage(std::span<const uint8_t> bytes);

// The version text inside one identification text (fields 4 and 5 of exactly five), or empty.
std::string VersionFromIdentification(std::string_view identification);

}  // namespace kq
