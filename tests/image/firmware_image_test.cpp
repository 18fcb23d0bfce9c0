#include "image/firmware_image.h"

#include <gtest/gtest.h>

#include <string_view>

#include "image/default_config_block.h"
#include "image/section_pages.h"

namespace kq {
namespace {

// The configuration block the reference design ships with, spelled out from its fields.
ConfigBlock ExpectedDefaultBlock() {
  ConfigBlock block{};
  const uint8_t head[] = {0x1D, 0xE6, 0x1D, 0xE6, 0x06, 0x48, 0x00, 0x01, 0x80, 0xFA,
                          0x00, 0x00, 0x00, 0x00, 0x48, 0x04, 0x04, 0x03, 0x09, 0x04};
  std::copy(std::begin(head), std::end(head), block.begin());
  auto put = [&block](std::size_t offset, uint8_t length, std::u16string_view text) {
    block[offset] = length;
    block[offset + 1] = 0x03;
    for (std::size_t i = 0; i < text.size(); ++i) {
      block[offset + 2 + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      block[offset + 3 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
    }
  };
  put(20, 0x32, u"Quintrel Technology Inc.");
  put(70, 0x30, u"USB-To-USB Cable Bridge");
  put(118, 0x28, u"QUINTRELMP000000001");
  block[250] = 0x0C;
  block[252] = 0x01;
  block[253] = 0xFF;
  block[256] = 0xFF;
  return block;
}

TEST(FirmwareImageTest, FreshRecordHoldsTheDefaults) {
  FirmwareImage image;
  image.fw1Data = {1, 2, 3};
  image.fw2Length = 77;
  InitFirmwareImage(image);

  EXPECT_EQ(image.config, ExpectedDefaultBlock());
  EXPECT_TRUE(HasConfigSignature(image.config));
  EXPECT_FALSE(SectionDeclared(image.config, kSectionFw1));
  EXPECT_FALSE(SectionDeclared(image.config, kSectionFw2));
  EXPECT_TRUE(image.fw1Data.empty());
  EXPECT_TRUE(image.fw2Data.empty());
  EXPECT_EQ(image.fw1Length, 0);
  EXPECT_EQ(image.fw2Length, 0);
  for (uint8_t byte : image.trailer)
    ASSERT_EQ(byte, 0xFF);
}

TEST(FirmwareImageTest, StringDescriptorsEndInsideTheirArea) {
  const ConfigBlock& block = DefaultConfigBlock();
  std::size_t offset = 16;
  for (int descriptor = 0; descriptor < 4; ++descriptor) {
    ASSERT_EQ(block[offset + 1], 0x03);
    offset += block[offset];
  }
  EXPECT_LT(offset, 248u);
  for (; offset < 248; ++offset)
    EXPECT_EQ(block[offset], 0) << offset;
}

TEST(FirmwareImageTest, ReleaseSectionsDropsBothBuffers) {
  FirmwareImage image;
  image.fw1Data.assign(100, 1);
  image.fw2Data.assign(100, 2);
  ReleaseSections(image);
  EXPECT_TRUE(image.fw1Data.empty());
  EXPECT_TRUE(image.fw2Data.empty());
  EXPECT_EQ(image.fw1Data.capacity(), 0u);
}

TEST(FirmwareImageTest, SignatureIsReadLittleEndian) {
  ConfigBlock config{};
  config[0] = 0xE6;
  config[1] = 0x1D;
  EXPECT_FALSE(HasConfigSignature(config));
  config[0] = 0x1D;
  config[1] = 0xE6;
  EXPECT_TRUE(HasConfigSignature(config));
}

}  // namespace
}  // namespace kq
