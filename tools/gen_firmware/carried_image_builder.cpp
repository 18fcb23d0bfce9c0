#include "tools/gen_firmware/carried_image_builder.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "image/default_config_block.h"
#include "image/firmware_image.h"
#include "image/section_pages.h"
#include "image/version_text.h"

namespace kq::tools {
namespace {

struct SectionRecipe {
  uint16_t pages;
  uint32_t seed;
  std::size_t identificationOffset;
  std::string_view marker;
  std::string_view name;
};

constexpr SectionRecipe kFw1Recipe{kCarriedFw1Pages, 0x4B513438u, 0x1C40, kFw1Marker, "FW1"};
constexpr SectionRecipe kFw2Recipe{kCarriedFw2Pages, 0x46573256u, 0x3A80, kFw2Marker, "FW2"};

// xorshift32: cheap, deterministic, and its bytes look as varied as compiled code does.
class Xorshift32 {
 public:
  explicit Xorshift32(uint32_t seed) : state_(seed) {}
  uint8_t NextByte() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<uint8_t>(state_ >> 24);
  }

 private:
  uint32_t state_;
};

// marker_KQ4806_FWn_date_build, as the controller firmware's build stamps its sections.
std::string IdentificationText(const SectionRecipe& recipe, const std::string& version) {
  return std::string(recipe.marker) + "_KQ4806_" + std::string(recipe.name) + "_" +
         version.substr(0, 8) + "_" + version.substr(8);
}

std::vector<uint8_t> BuildSection(const SectionRecipe& recipe, const std::string& version) {
  std::vector<uint8_t> section(std::size_t{recipe.pages} * kFlashPageSize);
  Xorshift32 random(recipe.seed);
  std::generate(section.begin(), section.end(), [&random] { return random.NextByte(); });
  const std::string text = IdentificationText(recipe, version);
  auto at = std::copy(text.begin(), text.end(),
                      section.begin() + static_cast<std::ptrdiff_t>(recipe.identificationOffset));
  *at = 0;
  return section;
}

}  // namespace

bool IsCarriedImageVersion(const std::string& version) {
  if (version.size() != 12)
    return false;
  const auto date = std::string_view(version).substr(0, 8);
  const auto build = std::string_view(version).substr(8);
  return std::all_of(date.begin(), date.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
         build.find_first_of(std::string_view("_\0", 2)) == std::string_view::npos;
}

std::vector<uint8_t> BuildCarriedImage(const CarriedImageVersions& versions) {
  FirmwareImage image;
  image.config = DefaultConfigBlock();
  SetSectionPages(image, kSectionFw1, kCarriedFw1Pages * static_cast<int32_t>(kFlashPageSize));
  SetSectionPages(image, kSectionFw2, kCarriedFw2Pages * static_cast<int32_t>(kFlashPageSize));

  std::vector<uint8_t> bytes(image.config.begin(), image.config.end());
  for (const auto& section :
       {BuildSection(kFw1Recipe, versions.fw1), BuildSection(kFw2Recipe, versions.fw2)}) {
    bytes.insert(bytes.end(), section.begin(), section.end());
  }
  return bytes;
}

}  // namespace kq::tools
