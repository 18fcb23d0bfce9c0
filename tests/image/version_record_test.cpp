#include "image/version_record.h"

#include <gtest/gtest.h>

#include <string>

#include "image/config_checksum.h"

namespace kq {
namespace {

struct PackCase {
  std::string text;
  std::vector<uint8_t> record;
};

TEST(VersionRecordTest, PacksCharacterPairs) {
  const PackCase cases[] = {
      {"201512311234", {0x07, 0x20, 0x15, 0x12, 0x31, 0x12, 0x34}},
      {"", {0x01}},
      {"7", {0x01}},
      {"12345", {0x03, 0x12, 0x34}},
      {"aBcDeF", {0x04, 0xAB, 0xCD, 0xEF}},
      {"xy", {0x02, 0xEF}},  // two other characters: (255 × 16 + 255) mod 256
      {"1x", {0x02, 0x0F}},
      {"G1", {0x02, 0xF1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PackVersionRecord(c.text), c.record) << c.text;
}

TEST(VersionRecordTest, LengthByteLimitsTheText) {
  EXPECT_EQ(PackVersionRecord(std::string(509, '1')).front(), 255);
  EXPECT_TRUE(PackVersionRecord(std::string(510, '1')).empty());
}

class TrailerRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { image.trailer.fill(0xAA); }
  FirmwareImage image;
};

TEST_F(TrailerRecordsTest, Fw2RecordFollowsTheFw1RecordWhateverItsLength) {
  for (const std::string& fw1 :
       std::vector<std::string>{"", "12", "201805010001", std::string(52, '9')}) {
    image.trailer.fill(0xAA);
    ASSERT_TRUE(StoreVersionText(image, kSectionFw1, fw1));
    ASSERT_TRUE(StoreVersionText(image, kSectionFw2, "201805010001"));
    const std::size_t fw2At = 6 + fw1.size() / 2 + 1;
    EXPECT_EQ(image.trailer[6], fw1.size() / 2 + 1);
    EXPECT_EQ(image.trailer[fw2At], 0x07) << fw1;
    EXPECT_EQ(image.trailer[fw2At + 1], 0x20);
    EXPECT_EQ(image.trailer[fw2At + 6], 0x01);
    EXPECT_EQ(image.trailer[fw2At + 7], 0xAA) << "bytes behind the records stay";
    EXPECT_EQ(image.trailer[5], 0xAA);
  }
}

TEST_F(TrailerRecordsTest, RefusesRecordsThatLeaveTheTrailer) {
  image.trailer[6] = 0xFF;  // a FW1 record that claims 255 bytes
  const TrailerBlock before = image.trailer;
  EXPECT_FALSE(StoreVersionText(image, kSectionFw2, std::string(502, '1')));
  EXPECT_FALSE(StoreVersionText(image, kSectionFw1, std::string(1000, '1')));
  EXPECT_FALSE(StoreVersionText(image, 0, "12"));
  EXPECT_FALSE(StoreVersionText(image, 3, "12"));
  EXPECT_EQ(image.trailer, before);
  // The longest record that still ends at the trailer's last byte.
  EXPECT_TRUE(StoreVersionText(image, kSectionFw2, std::string(2 * (512 - 261 - 1), '1')));
}

TEST_F(TrailerRecordsTest, ChecksumIsTheWrappingByteSumHighByteFirst) {
  image.config.fill(0xFF);  // 512 × 255 = 130560 = 0x1FE00
  ASSERT_TRUE(StoreConfigChecksum(image));
  EXPECT_EQ(image.trailer[2], 0xFE);
  EXPECT_EQ(image.trailer[3], 0x00);
  EXPECT_EQ(image.trailer[1], 0xAA);
  EXPECT_EQ(image.trailer[4], 0xAA);
  image.config.fill(0);
  image.config[0] = 0x1D;
  image.config[511] = 0xE6;
  EXPECT_EQ(ConfigChecksum(image.config), 0x0103);
}

}  // namespace
}  // namespace kq
