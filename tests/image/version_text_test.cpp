#include "image/version_text.h"

#include <gtest/gtest.h>

#include <string>

#include "image/section_data.h"
#include "image_test_support.h"

namespace kq {
namespace {

using test::PatternBytes;
using test::PutText;
using test::SetPageCount;

constexpr uint16_t kPages = 4;
constexpr std::size_t kSectionLength = kPages * 256;

// A record whose section `section` holds code bytes with `text` at `offset`; the section buffer
// is exactly as long as its page count says.
FirmwareImage ImageWithText(int section, std::size_t offset, std::string_view text) {
  FirmwareImage image;
  std::vector<uint8_t> bytes = PatternBytes(kSectionLength, 0x41);
  PutText(bytes, offset, text);
  SetPageCount(image.config, section, kPages);
  (section == kSectionFw1 ? image.fw1Data : image.fw2Data) = std::move(bytes);
  return image;
}

struct TextCase {
  std::string name;
  int section;
  std::string text;  // placed at offset 300, zero-terminated
  std::string version;
};

TEST(VersionTextTest, VersionIsTheFourthAndFifthField) {
  const std::string fw1 = "USB 3.0 SD Card Reader";
  const std::string fw2 = "Lightning SD Card Reader";
  const TextCase cases[] = {
      {"FW1", kSectionFw1, fw1 + "_KQ4806_FW1_20180501_0001", "201805010001"},
      {"FW2", kSectionFw2, fw2 + "_KQ4806_FW2_20171207_0001", "201712070001"},
      {"four fields", kSectionFw1, fw1 + "_KQ4806_20180501_0001", ""},
      {"six fields", kSectionFw2, fw2 + "_KQ_4806_FW2_20180501_0001", ""},
      {"empty fields count", kSectionFw1, fw1 + "___A_B", "AB"},
      {"FW1 is not cut", kSectionFw1, fw1 + "_a_b_2018050100_0123456", "20180501000123456"},
      {"FW1 ends with its 52-byte window", kSectionFw1, fw1 + "_a_b_c_" + std::string(40, '7'),
       "c" + std::string(52 - 29, '7')},
      {"FW2 is cut to 12", kSectionFw2, fw2 + "_a_b_20180501_000123", "201805010001"},
      {"FW2 ends with its 68-byte window", kSectionFw2,
       fw2 + "_a_b_c_" + std::string(50, '7') + "_x", "c" + std::string(11, '7')},
      {"markers are case-sensitive", kSectionFw1, "usb 3.0 SD Card Reader_a_b_c_d", ""},
      {"the other section's marker", kSectionFw1, fw2 + "_a_b_c_d", ""},
      {"bytes above 0x7F are kept", kSectionFw1, fw1 + "_a_b_\xB5_\xE9", "\xB5\xE9"},
  };
  for (const auto& c : cases) {
    FirmwareImage image = ImageWithText(c.section, 300, c.text + '\0');
    EXPECT_EQ(ExtractVersionText(image, c.section), c.version) << c.name;
  }
}

TEST(VersionTextTest, OnlyTheFirstMarkerCounts) {
  const std::string marker(kFw2Marker);
  FirmwareImage image = ImageWithText(kSectionFw2, 100, marker + "_a_b_1_2" + '\0');
  PutText(image.fw2Data, 600, marker + "_a_b_3_4" + '\0');
  EXPECT_EQ(ExtractVersionText(image, kSectionFw2), "12");
  PutText(image.fw2Data, 100, marker + "_a_b_5" + '\0');  // a first text without a version
  EXPECT_EQ(ExtractVersionText(image, kSectionFw2), "");
}

TEST(VersionTextTest, WindowStopsAtTheSectionEnd) {
  const std::string text = "USB 3.0 SD Card Reader_a_b_2018_0001";  // no terminator
  FirmwareImage image = ImageWithText(kSectionFw1, kSectionLength - text.size(), text);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "20180001");

  const std::string marker(kFw2Marker);
  image = ImageWithText(kSectionFw2, kSectionLength - marker.size(), marker);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw2), "");
}

TEST(VersionTextTest, SearchesOnlyTheBytesBothTheBufferAndThePageCountCover) {
  const std::string text = std::string(kFw1Marker) + "_a_b_1_2";
  // A buffer longer than its page count: the text behind the declared pages is not looked at.
  FirmwareImage image = ImageWithText(kSectionFw1, 300, "");
  image.fw1Data.resize(kSectionLength + 512, 0);
  PutText(image.fw1Data, kSectionLength + 10, text);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "");
  EXPECT_EQ(image.fw1Length, static_cast<int32_t>(kSectionLength));

  // A buffer shorter than its page count (a device that declares more than it held): the search
  // ends with the buffer, and a text running into that end is cut there.
  image = ImageWithText(kSectionFw1, 300, "");
  image.fw1Data.resize(200);
  PutText(image.fw1Data, 200 - text.size(), text);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "12");
  SetPageCount(image.config, kSectionFw1, 0xFFFF);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "12");
  EXPECT_EQ(image.fw1Length, 0xFFFF * 256);
}

TEST(VersionTextTest, MissingSectionsGiveNothing) {
  const std::string marker(kFw1Marker);
  FirmwareImage image;
  SetPageCount(image.config, kSectionFw1, 1);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "") << "declared but no buffer";

  image.fw1Data.assign(marker.begin(), marker.end());  // a section no longer than its marker
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "");

  image = ImageWithText(kSectionFw1, 0, marker + "_a_b_1_2");
  SetPageCount(image.config, kSectionFw1, 0);
  EXPECT_EQ(ExtractVersionText(image, kSectionFw1), "") << "buffer but no pages";
  EXPECT_EQ(ExtractVersionText(image, 0), "");
  EXPECT_EQ(ExtractVersionText(image, 3), "");
}

TEST(StoreSectionDataTest, CopiesTheBytesAndLeavesTheLengthsAlone) {
  FirmwareImage image;
  image.fw1Data.assign(4, 9);
  image.fw1Length = 1234;
  const std::vector<uint8_t> bytes = PatternBytes(300, 1);

  EXPECT_FALSE(StoreFw1Data(image, {}));
  EXPECT_EQ(image.fw1Data, std::vector<uint8_t>(4, 9));

  ASSERT_TRUE(StoreFw1Data(image, bytes));
  EXPECT_EQ(image.fw1Data, bytes);
  EXPECT_EQ(image.fw1Length, 1234);
  EXPECT_EQ(image.config, ConfigBlock{});

  ASSERT_TRUE(StoreFw2Data(image, std::span(bytes).first(10)));
  EXPECT_EQ(image.fw2Data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
}

}  // namespace
}  // namespace kq
