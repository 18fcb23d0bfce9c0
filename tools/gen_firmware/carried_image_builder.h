#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq::tools {

// The version texts the sections' identification texts carry: an 8-digit build date followed by
// a 4-character build number, e.g. "201805010001".
struct CarriedImageVersions {
  std::string fw1 = "201805010001";
  std::string fw2 = "201805010001";
};

inline constexpr uint16_t kCarriedFw1Pages = 0x0066;
inline constexpr uint16_t kCarriedFw2Pages = 0x009E;

// Whether a text can serve as a version of the carried image (12 characters: 8 digits, then 4
// characters other than '_' and zero).
bool IsCarriedImageVersion(const std::string& version);

// The carried image: configuration block (the defaults with the two page counts), then FW1 and
// FW2, no trailer. The code bytes come from a fixed-seed generator, so every build produces the
// same image; each section holds its identification text a few KiB in.
std::vector<uint8_t> BuildCarriedImage(const CarriedImageVersions& versions);

}  // namespace kq::tools
