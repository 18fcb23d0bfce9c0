#include "image/parse_image.h"

#include <gtest/gtest.h>

#include <string>

#include "image_test_support.h"

namespace kq {
namespace {

using test::PatternBytes;
using test::SetPageCount;

constexpr uint16_t kFw1Pages = 3;
constexpr uint16_t kFw2Pages = 2;
constexpr std::size_t kSectionsEnd = 512 + (kFw1Pages + kFw2Pages) * 256;

// An image array of exactly `size` bytes (heap-allocated to that size, so that any read past
// its end shows under the sanitizers) whose configuration block declares the given sections.
std::vector<uint8_t> ImageArray(std::size_t size, uint16_t fw1Pages, uint16_t fw2Pages) {
  std::vector<uint8_t> bytes = PatternBytes(size, 5);
  if (size >= 14) {
    ConfigBlock config{};
    SetPageCount(config, kSectionFw1, fw1Pages);
    SetPageCount(config, kSectionFw2, fw2Pages);
    std::copy(config.begin() + 10, config.begin() + 14, bytes.begin() + 10);
  }
  return bytes;
}

// A record that holds something everywhere, so that a change or a non-change shows.
FirmwareImage FilledImage() {
  FirmwareImage image;
  image.config.fill(0x11);
  image.trailer.fill(0x22);
  image.fw1Data.assign(10, 0x33);
  image.fw2Data.assign(20, 0x44);
  image.fw1Length = 10;
  image.fw2Length = 20;
  return image;
}

void ExpectUnchanged(const FirmwareImage& image) {
  const FirmwareImage before = FilledImage();
  EXPECT_EQ(image.config, before.config);
  EXPECT_EQ(image.trailer, before.trailer);
  EXPECT_EQ(image.fw1Data, before.fw1Data);
  EXPECT_EQ(image.fw2Data, before.fw2Data);
  EXPECT_EQ(image.fw1Length, 10);
  EXPECT_EQ(image.fw2Length, 20);
}

struct RejectedCase {
  std::string name;
  std::size_t size;
  uint16_t fw1Pages;
  uint16_t fw2Pages;
};

TEST(ParseImageTest, RejectsArraysThatDoNotHoldWhatTheyDeclare) {
  const RejectedCase cases[] = {
      {"empty", 0, 0, 0},
      {"shorter than a block", 255, 0, 0},
      {"half block declaring FW1", 256, 1, 0},
      {"half block declaring FW2", 256, 0, 1},
      {"one byte short of a block", 511, 0, 0},
      {"block only, FW1 declared", 512, 1, 0},
      {"one byte short of FW2", kSectionsEnd - 1, kFw1Pages, kFw2Pages},
      {"huge page counts", 4096, 0xFFFF, 0xFFFF},
      {"huge FW2 behind a fitting FW1", 1024, 2, 0xFF00},
  };
  for (const auto& c : cases) {
    FirmwareImage image = FilledImage();
    const std::vector<uint8_t> bytes = ImageArray(c.size, c.fw1Pages, c.fw2Pages);
    EXPECT_FALSE(ParseImage(image, bytes)) << c.name;
    ExpectUnchanged(image);
  }
}

struct TrailerCase {
  std::size_t bytesAfterSections;
  bool trailerTaken;
};

TEST(ParseImageTest, TakesTheTrailerOnlyWhenAWholeBlockFollowsTheSections) {
  // A fragment of 1 to 511 bytes is no trailer: it is ignored like an absent one.
  const TrailerCase cases[] = {{0, false},  {1, false},  {256, false}, {511, false},
                               {512, true}, {513, true}, {2048, true}};
  for (const auto& c : cases) {
    FirmwareImage image = FilledImage();
    const std::vector<uint8_t> bytes =
        ImageArray(kSectionsEnd + c.bytesAfterSections, kFw1Pages, kFw2Pages);
    ASSERT_TRUE(ParseImage(image, bytes)) << c.bytesAfterSections;

    EXPECT_TRUE(std::equal(image.config.begin(), image.config.end(), bytes.begin()));
    ASSERT_EQ(image.fw1Length, kFw1Pages * 256);
    ASSERT_EQ(image.fw2Length, kFw2Pages * 256);
    EXPECT_TRUE(std::equal(image.fw1Data.begin(), image.fw1Data.end(), bytes.begin() + 512));
    EXPECT_EQ(image.fw1Data.size(), kFw1Pages * 256u);
    EXPECT_TRUE(std::equal(image.fw2Data.begin(), image.fw2Data.end(),
                           bytes.begin() + 512 + kFw1Pages * 256));
    EXPECT_EQ(image.fw2Data.size(), kFw2Pages * 256u);
    if (c.trailerTaken) {
      EXPECT_TRUE(
          std::equal(image.trailer.begin(), image.trailer.end(), bytes.begin() + kSectionsEnd));
    } else {
      EXPECT_EQ(image.trailer, test::ErasedBlock()) << c.bytesAfterSections;
    }
  }
}

TEST(ParseImageTest, UndeclaredSectionsAreReleased) {
  FirmwareImage image = FilledImage();
  ASSERT_TRUE(ParseImage(image, ImageArray(512, 0, 0)));
  EXPECT_TRUE(image.fw1Data.empty());
  EXPECT_TRUE(image.fw2Data.empty());
  EXPECT_EQ(image.fw1Length, 0);
  EXPECT_EQ(image.fw2Length, 0);

  image = FilledImage();
  const std::vector<uint8_t> bytes = ImageArray(512 + 512, 0, 2);
  ASSERT_TRUE(ParseImage(image, bytes));
  EXPECT_TRUE(image.fw1Data.empty());
  EXPECT_TRUE(std::equal(image.fw2Data.begin(), image.fw2Data.end(), bytes.begin() + 512));
}

TEST(ParseImageTest, HalfBlockReplacesTheFirstHalfOfTheConfiguration) {
  FirmwareImage image = FilledImage();
  const std::vector<uint8_t> bytes = ImageArray(256, 0, 0);
  ASSERT_TRUE(ParseImage(image, bytes));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.config.begin()));
  for (std::size_t i = 256; i < 512; ++i)
    ASSERT_EQ(image.config[i], 0x11) << i;
  EXPECT_TRUE(image.fw1Data.empty());
  EXPECT_TRUE(image.fw2Data.empty());
  EXPECT_EQ(image.trailer, test::ErasedBlock());
}

}  // namespace
}  // namespace kq
