#include <gtest/gtest.h>

#include <map>
#include <string>

#include "device/device_record.h"
#include "device/flash_part.h"
#include "device/flash_part_summary.h"
#include "expected_parts.h"

namespace kq {
namespace {

using testing::kExpectedParts;
using testing::Selection;

// The JEDEC manufacturer codes of the makers whose parts the table carries.
const std::map<uint8_t, std::string>& JedecMakers() {
  static const std::map<uint8_t, std::string> makers = {
      {0x1C, "Eon"},        {0x1F, "Atmel"},   {0x20, "STMicroelectronics"},
      {0x37, "AMIC"},       {0x68, "Boya"},    {0x7F, "PMC"},
      {0x9D, "PMC"},        {0x85, "Puya"},    {0x8C, "ESMT"},
      {0xA1, "Fudan"},      {0xBF, "SST"},     {0xC2, "Macronix"},
      {0xC8, "GigaDevice"}, {0xE0, "Paragon"}, {0xEF, "Winbond"},
  };
  return makers;
}

TEST(FlashPartRows, EachRowNamesTheMakerOfTheBytesThatSelectIt) {
  for (const auto& expected : kExpectedParts) {
    SCOPED_TRACE(::testing::Message() << "row " << expected.row);
    const FlashPartRow& row = kFlashPartRows[expected.row];
    if (expected.maker.selection != Selection::kByMaker) {
      EXPECT_EQ(row.maker, FlashMaker::kUnknown);
      continue;
    }
    for (uint8_t makerByte : expected.maker.makers) {
      if (makerByte != 0) {
        EXPECT_EQ(MakerName(row.maker), JedecMakers().at(makerByte));
      }
    }
  }
}

TEST(FlashPartRows, SummaryGivesMakerAndSize) {
  const std::map<uint32_t, std::string> cases = {
      {62, "Winbond, 16 MiB"},
      {63, "Winbond, 512 KiB"},
      {9, "Macronix, 64 MiB"},
      {17, "Atmel, 64 KiB"},
      {39, "PMC, 64 KiB"},
      // A maker's row for other devices, and a row whose device bytes tell no size.
      {61, "Winbond, size unknown"},
      {33, "SST, size unknown"},
      // Neither the row for unknown maker bytes nor a row never picked knows its maker, and a
      // record without a part has no row.
      {0, "unknown"},
      {2, "unknown"},
      {kNoFlashId, "unknown"},
      {kFlashPartCount, "unknown"},
  };
  for (const auto& [row, summary] : cases)
    EXPECT_EQ(FlashPartSummary(row), summary) << "row " << row;
}

}  // namespace
}  // namespace kq
