#include "image/load_program_image.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "image/default_config_block.h"
#include "image/parse_image.h"
#include "image/version_text.h"
#include "image_test_support.h"
#include "res/carried_firmware.h"
#include "res/embedded_resources.h"

namespace kq {
namespace {

using test::RecordingMessageBoxes;

class LoadProgramImageTest : public ::testing::Test {
 protected:
  void SetUp() override { InitFirmwareImage(programImage); }

  bool Load(const Resources& resources) {
    return LoadProgramImage(resources, messageBoxes, programImage, fw1Version, fw2Version);
  }

  RecordingMessageBoxes messageBoxes;
  FirmwareImage programImage;
  std::string fw1Version = "before";
  std::string fw2Version = "before";
};

TEST_F(LoadProgramImageTest, CarriedImageHoldsTheDefaultsAndTwoCodeSections) {
  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  ASSERT_EQ(carried.size(), 67072u);
  ConfigBlock expected = DefaultConfigBlock();
  expected[11] = 0x66;
  expected[13] = 0x9E;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), carried.begin()));

  // Code, not filler: both sections use nearly every byte value and differ from each other.
  const auto fw1 = carried.subspan(512, 26112);
  const auto fw2 = carried.subspan(512 + 26112);
  EXPECT_GT(std::set<uint8_t>(fw1.begin(), fw1.end()).size(), 250u);
  EXPECT_GT(std::set<uint8_t>(fw2.begin(), fw2.end()).size(), 250u);
  EXPECT_FALSE(std::equal(fw1.begin(), fw1.begin() + 4096, fw2.begin()));
}

TEST_F(LoadProgramImageTest, CarriedImageLoadsWithTwelveCharacterVersions) {
  const EmbeddedResources resources;
  ASSERT_TRUE(Load(resources));
  EXPECT_TRUE(messageBoxes.shown.empty());

  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  EXPECT_EQ(programImage.fw1Length, 26112);
  EXPECT_EQ(programImage.fw2Length, 40448);
  EXPECT_TRUE(
      std::equal(programImage.fw1Data.begin(), programImage.fw1Data.end(), carried.begin() + 512));
  EXPECT_TRUE(std::equal(programImage.fw2Data.begin(), programImage.fw2Data.end(),
                         carried.begin() + 512 + 26112));
  EXPECT_EQ(programImage.trailer, test::ErasedBlock());
  EXPECT_EQ(fw1Version.size(), 12u);
  EXPECT_EQ(fw2Version.size(), 12u);
  EXPECT_EQ(fw2Version.find("20171207"), std::string::npos) << "the carried FW2 is not the old one";
  EXPECT_EQ(fw2Version, "201805010001");

  const FirmwareImage first = programImage;
  const std::string firstFw1 = fw1Version;
  ASSERT_TRUE(Load(resources));
  EXPECT_EQ(programImage.config, first.config);
  EXPECT_EQ(programImage.fw1Data, first.fw1Data);
  EXPECT_EQ(programImage.fw2Data, first.fw2Data);
  EXPECT_EQ(fw1Version, firstFw1);
}

TEST_F(LoadProgramImageTest, VersionsAreResetForSectionsWithoutText) {
  std::vector<uint8_t> bytes(512 + 512, 0);
  bytes[11] = 2;  // FW1: two pages of zeros, no identification text
  const test::ImageBytesResources resources(bytes);
  ASSERT_TRUE(Load(resources));
  EXPECT_EQ(fw1Version, "");
  EXPECT_EQ(fw2Version, "");
}

TEST_F(LoadProgramImageTest, FailureTellsTheUserAndKeepsTheRecord) {
  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  const test::ImageBytesResources good(carried);
  ASSERT_TRUE(Load(good));
  const FirmwareImage loaded = programImage;
  const std::string loadedFw1 = fw1Version;

  const std::vector<uint8_t> truncated(carried.begin(), carried.end() - 1);
  for (std::span<const uint8_t> bytes : {std::span<const uint8_t>(), std::span(truncated)}) {
    messageBoxes.shown.clear();
    const test::ImageBytesResources bad(bytes);
    EXPECT_FALSE(Load(bad));
    ASSERT_EQ(messageBoxes.shown.size(), 1u);
    EXPECT_EQ(messageBoxes.shown[0].text, "Load SNF failed!");
    EXPECT_EQ(messageBoxes.shown[0].caption, "");
    EXPECT_EQ(messageBoxes.shown[0].icon, MessageBoxIcon::kNone);
    EXPECT_EQ(programImage.config, loaded.config);
    EXPECT_EQ(programImage.fw1Data, loaded.fw1Data);
    EXPECT_EQ(programImage.fw2Data, loaded.fw2Data);
    EXPECT_EQ(fw1Version, loadedFw1);
  }
}

}  // namespace
}  // namespace kq
