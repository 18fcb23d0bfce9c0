#include "image/write_image.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "image/load_program_image.h"
#include "image/parse_image.h"
#include "image/prepare_device_image.h"
#include "image_test_support.h"
#include "res/carried_firmware.h"
#include "res/embedded_resources.h"

namespace kq {
namespace {

using test::PatternBytes;

// A reader that runs older firmware under its own identity: the carried configuration block
// with another serial number and other page counts, its own sections and a trailer full of
// bytes this tool must carry along.
std::vector<uint8_t> ReaderFlash() {
  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  std::vector<uint8_t> flash(carried.begin(), carried.begin() + 512);
  const std::u16string serial = u"QUINTRELMP000000042";
  for (std::size_t i = 0; i < serial.size(); ++i)
    flash[120 + 2 * i] = static_cast<uint8_t>(serial[i]);
  flash[11] = 0x60;
  flash[13] = 0x90;
  const std::vector<uint8_t> code = PatternBytes((0x60 + 0x90) * 256, 9);
  flash.insert(flash.end(), code.begin(), code.end());
  const std::vector<uint8_t> trailer = PatternBytes(512, 200);
  flash.insert(flash.end(), trailer.begin(), trailer.end());
  return flash;
}

class WriteImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitFirmwareImage(programImage);
    InitFirmwareImage(deviceImage);
    test::RecordingMessageBoxes messageBoxes;
    ASSERT_TRUE(
        LoadProgramImage(EmbeddedResources(), messageBoxes, programImage, fw1Version, fw2Version));
    ASSERT_TRUE(ParseImage(deviceImage, ReaderFlash()));
    readConfig = deviceImage.config;
    readTrailer = deviceImage.trailer;
  }

  std::vector<uint8_t> Assemble() {
    std::vector<uint8_t> buffer(WriteImageLength(programImage), 0xFF);
    EXPECT_TRUE(AssembleWriteImage(deviceImage, programImage, buffer));
    return buffer;
  }

  FirmwareImage programImage;
  FirmwareImage deviceImage;
  std::string fw1Version;
  std::string fw2Version;
  ConfigBlock readConfig;
  TrailerBlock readTrailer;
};

TEST_F(WriteImageTest, ReaderKeepsItsIdentityAndGetsTheCarriedCode) {
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, fw1Version, fw2Version));
  const std::vector<uint8_t> written = Assemble();
  ASSERT_EQ(written.size(), 67584u);

  for (std::size_t i = 0; i < 512; ++i) {
    if (i < 10 || i > 13) {
      ASSERT_EQ(written[i], readConfig[i]) << "config byte " << i;
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 10, written.begin() + 14),
            (std::vector<uint8_t>{0x00, 0x66, 0x00, 0x9E}));
  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  EXPECT_TRUE(std::equal(carried.begin() + 512, carried.end(), written.begin() + 512));

  const auto trailer = std::span(written).subspan(67072);
  const unsigned sum = std::accumulate(written.begin(), written.begin() + 512, 0u) & 0xFFFF;
  EXPECT_EQ(trailer[2], sum >> 8);
  EXPECT_EQ(trailer[3], sum & 0xFF);
  const std::vector<uint8_t> records = {0x07, 0x20, 0x18, 0x05, 0x01, 0x00, 0x01,
                                        0x07, 0x20, 0x18, 0x05, 0x01, 0x00, 0x01};
  EXPECT_TRUE(std::equal(records.begin(), records.end(), trailer.begin() + 6));
  for (std::size_t i : {0, 1, 4, 5})
    EXPECT_EQ(trailer[i], readTrailer[i]) << i;
  EXPECT_TRUE(std::equal(trailer.begin() + 20, trailer.end(), readTrailer.begin() + 20));

  EXPECT_EQ(deviceImage.fw1Length, 26112);
  EXPECT_EQ(deviceImage.fw2Length, 40448);
}

TEST_F(WriteImageTest, PreparingTwiceEqualsPreparingOnce) {
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, fw1Version, fw2Version));
  const ConfigBlock config = deviceImage.config;
  const TrailerBlock trailer = deviceImage.trailer;
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, fw1Version, fw2Version));
  EXPECT_EQ(deviceImage.config, config);
  EXPECT_EQ(deviceImage.trailer, trailer);
}

TEST_F(WriteImageTest, EmptyVersionTextGivesTheOneByteRecord) {
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, "", fw2Version));
  EXPECT_EQ(deviceImage.trailer[6], 0x01);
  EXPECT_EQ(deviceImage.trailer[7], 0x07);
  EXPECT_EQ(deviceImage.trailer[13], 0x01);
}

TEST_F(WriteImageTest, WithoutFw2TheTrailerFollowsFw1) {
  programImage.config[13] = 0;
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, fw1Version, ""));
  EXPECT_EQ(deviceImage.config[13], 0);
  const std::vector<uint8_t> written = Assemble();
  ASSERT_EQ(written.size(), 1024u + 26112u);
  EXPECT_TRUE(
      std::equal(programImage.fw1Data.begin(), programImage.fw1Data.end(), written.begin() + 512));
  EXPECT_TRUE(std::equal(deviceImage.trailer.begin(), deviceImage.trailer.end(),
                         written.begin() + 512 + 26112));
}

TEST_F(WriteImageTest, SectionsArePlacedAtTheirExactLengths) {
  // A program FW1 of 101 pages is declared as 102, yet FW2 and the trailer follow at 101 pages.
  programImage.config[11] = 101;
  programImage.fw1Data.resize(101 * 256);
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, fw1Version, fw2Version));
  EXPECT_EQ(deviceImage.config[11], 102);
  const std::vector<uint8_t> written = Assemble();
  ASSERT_EQ(written.size(), 1024u + 101 * 256 + 40448);
  EXPECT_TRUE(std::equal(programImage.fw2Data.begin(), programImage.fw2Data.end(),
                         written.begin() + 512 + 101 * 256));
}

TEST_F(WriteImageTest, RefusesWhatWouldLeaveTheBuffers) {
  ASSERT_TRUE(PrepareDeviceImage(deviceImage, programImage, fw1Version, fw2Version));
  std::vector<uint8_t> shortBuffer(WriteImageLength(programImage) - 1, 0xFF);
  EXPECT_FALSE(AssembleWriteImage(deviceImage, programImage, shortBuffer));
  EXPECT_EQ(shortBuffer, std::vector<uint8_t>(shortBuffer.size(), 0xFF));

  // Section buffers that hold less than the page counts declare, each on its own.
  for (auto section : {&FirmwareImage::fw1Data, &FirmwareImage::fw2Data}) {
    FirmwareImage program = programImage;
    (program.*section).resize((program.*section).size() - 1);
    std::vector<uint8_t> buffer(WriteImageLength(program), 0xFF);
    EXPECT_FALSE(AssembleWriteImage(deviceImage, program, buffer));
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xFF));
  }
}

TEST_F(WriteImageTest, RefusedPreparationLeavesTheReaderRecord) {
  // 0xFFFF pages round up to 0x10000, which the reader's page count cannot hold.
  programImage.config[10] = 0xFF;
  programImage.config[11] = 0xFF;
  EXPECT_FALSE(PrepareDeviceImage(deviceImage, programImage, fw1Version, fw2Version));
  EXPECT_EQ(deviceImage.config, readConfig);
  EXPECT_EQ(deviceImage.trailer, readTrailer);
  EXPECT_EQ(programImage.fw1Length, 0xFFFF * 256) << "the program's lengths are refreshed";
}

}  // namespace
}  // namespace kq
