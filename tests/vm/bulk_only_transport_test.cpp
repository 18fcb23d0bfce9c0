#include <gtest/gtest.h>

#include <vector>

#include "vm/gadget/bulk_only_transport.h"
#include "vm/gadget/functionfs_descriptors.h"

namespace kq::gadget {
namespace {

std::vector<uint8_t> ValidWrapper() {
  std::vector<uint8_t> bytes(kCbwLength, 0);
  const uint8_t head[] = {'U',  'S',  'B',  'C',  0x78, 0x56, 0x34, 0x12,
                          0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x10};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  bytes[15] = 0xE8;
  bytes[30] = 0x5A;
  return bytes;
}

TEST(BulkOnlyTransport, ParsesAWrapper) {
  const auto wrapper = ParseCommandBlockWrapper(ValidWrapper());
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->tag, 0x12345678u);
  EXPECT_EQ(wrapper->dataLength, 256u);
  EXPECT_TRUE(wrapper->dataIn);
  EXPECT_EQ(wrapper->lun, 0);
  ASSERT_EQ(wrapper->Cdb().size(), 16u);
  EXPECT_EQ(wrapper->Cdb()[0], 0xE8);
  EXPECT_EQ(wrapper->Cdb()[15], 0x5A);
}

TEST(BulkOnlyTransport, RefusesWhatIsNoWrapper) {
  struct Case {
    const char* what;
    std::size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"signature", 3, 'D'},           {"reserved direction bits", 12, 0x81},
      {"LUN above 15", 13, 0x10},      {"no command block", 14, 0},
      {"command block of 17", 14, 17}, {"reserved length bits", 14, 0x30},
  };
  for (const Case& c : cases) {
    auto bytes = ValidWrapper();
    bytes[c.at] = c.value;
    EXPECT_FALSE(ParseCommandBlockWrapper(bytes)) << c.what;
  }
  auto shortWrapper = ValidWrapper();
  shortWrapper.pop_back();
  EXPECT_FALSE(ParseCommandBlockWrapper(shortWrapper));
}

TEST(BulkOnlyTransport, FormatsTheStatusLittleEndian) {
  const auto status = FormatCommandStatusWrapper(0x01020304, 0x100, CswStatus::kFailed);
  const std::array<uint8_t, kCswLength> expected = {'U', 'S', 'B', 'S', 4, 3, 2, 1, 0, 1, 0, 0, 1};
  EXPECT_EQ(status, expected);
}

uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

TEST(FunctionFsDescriptors, DescribeOneBulkOnlyInterfaceAtTwoSpeeds) {
  const auto blob = MassStorageFunctionDescriptors();
  EXPECT_EQ(Le32(blob, 0), 3u);  // version 2 of the format
  EXPECT_EQ(Le32(blob, 4), blob.size());
  EXPECT_EQ(Le32(blob, 12), 4u);
  EXPECT_EQ(Le32(blob, 16), 4u);
  // Full speed from byte 20, high speed 30 bytes later: interface, bulk IN, bulk OUT, and the
  // interrupt IN endpoint that holds the FIFO, polled as seldom as the speed allows.
  struct Speed {
    std::size_t at;
    int bulkPacket;
    int holdInterval;
  };
  for (const Speed& speed : {Speed{20, 64, 255}, Speed{50, 512, 16}}) {
    const std::size_t at = speed.at;
    EXPECT_EQ(blob[at + 4], 3);  // endpoints
    EXPECT_EQ(blob[at + 5], kMassStorageClass);
    EXPECT_EQ(blob[at + 6], kScsiTransparentSubclass);
    EXPECT_EQ(blob[at + 7], kBulkOnlyProtocol);
    EXPECT_EQ(blob[at + 9 + 2], 0x81);
    EXPECT_EQ(blob[at + 16 + 2], 0x02);
    EXPECT_EQ(blob[at + 9 + 4] | blob[at + 9 + 5] << 8, speed.bulkPacket);
    EXPECT_EQ(blob[at + 23 + 2], 0x83);
    EXPECT_EQ(blob[at + 23 + 3], 0x03);  // interrupt
    EXPECT_EQ(blob[at + 23 + 4] | blob[at + 23 + 5] << 8, kFifoHoldPacket);
    EXPECT_EQ(blob[at + 23 + 6], speed.holdInterval);
  }
  EXPECT_EQ(blob.size(), 80u);

  const auto strings = MassStorageFunctionStrings("reader");
  EXPECT_EQ(Le32(strings, 4), strings.size());
  EXPECT_EQ(strings.size(), 16u + 2 + 7);
  EXPECT_EQ(strings.back(), 0);
}

}  // namespace
}  // namespace kq::gadget
