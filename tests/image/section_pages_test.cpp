#include "image/section_pages.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace kq {
namespace {

struct DeclaredCase {
  uint8_t high;
  uint8_t low;
  int32_t length;
};

TEST(SectionPagesTest, DeclaredLengthCountsTheHighByteAs65536) {
  const DeclaredCase cases[] = {
      {0x00, 0x00, 0},     {0x00, 0x66, 26112},    {0x00, 0x9E, 40448},
      {0x01, 0x00, 65536}, {0xFF, 0xFF, 16776960},
  };
  for (const auto& c : cases) {
    FirmwareImage image;
    image.config[12] = c.high;
    image.config[13] = c.low;
    EXPECT_EQ(RefreshSectionLength(image, kSectionFw2), c.length);
    EXPECT_EQ(image.fw2Length, c.length);
    EXPECT_EQ(image.fw1Length, 0);
  }
  FirmwareImage image;
  image.config[10] = 0x01;
  EXPECT_EQ(RefreshSectionLength(image, 3), 0);
  EXPECT_EQ(DeclaredSectionLength(image.config, kSectionFw1), 65536);
}

struct RoundingCase {
  int32_t length;
  uint16_t pages;
};

TEST(SectionPagesTest, PageCountIsRoundedUpToAnEvenNumberOfWholePages) {
  const RoundingCase cases[] = {
      {0, 0},
      {1, 2},
      {256, 2},
      {257, 2},
      {512, 2},
      {513, 4},
      {101 * 256, 102},
      {101 * 256 + 1, 102},
      {102 * 256, 102},
      {0x9E * 256, 0x9E},
      {0xFFFE * 256, 0xFFFE},
  };
  for (const auto& c : cases) {
    FirmwareImage image;
    ASSERT_TRUE(SetSectionPages(image, kSectionFw1, c.length)) << c.length;
    EXPECT_EQ(image.fw1Length, c.length) << "the length field keeps the exact length";
    EXPECT_EQ(image.config[10], c.pages >> 8) << c.length;
    EXPECT_EQ(image.config[11], c.pages & 0xFF) << c.length;
    EXPECT_EQ(image.config[12], 0);
  }
}

TEST(SectionPagesTest, RefusesWhatTheSixteenBitCountCannotHold) {
  // 0xFFFF pages round up to 0x10000, which the field cannot declare.
  for (int32_t length : {0xFFFE * 256 + 1, 0xFFFF * 256, 0x1000000, -1}) {
    FirmwareImage image;
    image.config[12] = 0x12;
    image.config[13] = 0x34;
    image.fw2Length = 7;
    EXPECT_FALSE(SetSectionPages(image, kSectionFw2, length)) << length;
    EXPECT_EQ(image.config[12], 0x12);
    EXPECT_EQ(image.config[13], 0x34);
    EXPECT_EQ(image.fw2Length, 7);
  }
  FirmwareImage image;
  EXPECT_FALSE(SetSectionPages(image, 0, 256));
  EXPECT_FALSE(SetSectionPages(image, 3, 256));
  EXPECT_EQ(image.config, ConfigBlock{});
}

}  // namespace
}  // namespace kq
