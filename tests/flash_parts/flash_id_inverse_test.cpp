#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "device/flash_id_inverse.h"
#include "device/flash_identification.h"
#include "expected_parts.h"

namespace kq {
namespace {

using testing::kExpectedParts;
using testing::Selection;

constexpr std::array<uint8_t, 4> kIdOpcodes = {0x9F, 0x90, 0xAB, 0x15};

uint32_t ValueOf(const IdentificationAnswer& answer) {
  return answer[0] | answer[1] << 8 | answer[2] << 16 | static_cast<uint32_t>(answer[3]) << 24;
}

TEST(IdentificationBytesForRow, EveryAnswerRoundTripsThroughTheDecoder) {
  for (uint32_t row = 0; row < kFlashPartCount; ++row) {
    for (uint8_t opcode : kIdOpcodes) {
      SCOPED_TRACE(::testing::Message()
                   << "row " << row << " opcode 0x" << std::hex << int{opcode});
      const auto answer = IdentificationBytesForRow(row, opcode);
      if (!answer)
        continue;
      EXPECT_EQ(DecodeFlashId(ValueOf(*answer), opcode).index, row);
      // A flash sends only as many bytes as the opcode reads; the rest of the buffer stays 0.
      for (uint32_t i = IdentificationByteCount(opcode); i < answer->size(); ++i) {
        EXPECT_EQ((*answer)[i], 0) << "byte " << i;
      }
    }
  }
}

TEST(IdentificationBytesForRow, AnswersAgreeWithTheMakerOfEachPart) {
  for (const auto& part : kExpectedParts) {
    SCOPED_TRACE(::testing::Message() << "row " << part.row);
    int answered = 0;
    for (uint8_t opcode : kIdOpcodes) {
      const auto answer = IdentificationBytesForRow(part.row, opcode);
      if (!answer) {
        // A maker's default row is what every opcode gives when no device test matches.
        EXPECT_FALSE(part.maker.isDefault || part.maker.selection == Selection::kAnyOtherMaker);
        continue;
      }
      ++answered;
      if (part.maker.selection == Selection::kByMaker) {
        EXPECT_TRUE((*answer)[0] == part.maker.makers[0] || (*answer)[0] == part.maker.makers[1]);
      }
    }
    EXPECT_EQ(answered > 0, part.maker.selection != Selection::kNever);
  }
}

// Nothing is returned only when no answer to that opcode selects the row at all.
TEST(IdentificationBytesForRow, RowsWithoutAnswerAreUnreachableWithThatOpcode) {
  for (uint8_t opcode : kIdOpcodes) {
    SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << int{opcode});
    const uint32_t count = IdentificationByteCount(opcode);
    std::array<bool, kFlashPartCount> reachable{};
    // Maker bytes without a rule all decode alike, so every maker byte need not be swept with
    // every device byte: the rule makers, plus 0x00 for the rest.
    for (uint32_t maker : {0x00, 0x1C, 0x1F, 0x20, 0x37, 0x68, 0x7F, 0x9D, 0x85, 0x8C, 0xA1, 0xBF,
                           0xC2, 0xC8, 0xE0, 0xEF}) {
      for (uint32_t second = 0; second <= 0xFF; ++second) {
        for (uint32_t third = 0; third <= (count >= 3 ? 0xFFu : 0u); ++third) {
          for (uint32_t fourth = 0; fourth <= (count >= 4 ? 0x03u : 0u); ++fourth) {
            const uint32_t value = maker | second << 8 | third << 16 | fourth << 24;
            reachable[DecodeFlashId(value, opcode).index] = true;
          }
        }
      }
    }
    for (uint32_t row = 0; row < kFlashPartCount; ++row) {
      EXPECT_EQ(IdentificationBytesForRow(row, opcode).has_value(), reachable[row])
          << "row " << row;
    }
  }
}

TEST(IdentificationBytesForRow, KnownAnswers) {
  using Answer = std::optional<IdentificationAnswer>;
  EXPECT_EQ(IdentificationBytesForRow(62, 0x9F), (Answer{{0xEF, 0x40, 0x18, 0}}));
  EXPECT_EQ(IdentificationBytesForRow(62, 0x90), (Answer{{0xEF, 0x17, 0, 0}}));
  EXPECT_EQ(IdentificationBytesForRow(33, 0x90), (Answer{{0xBF, 0, 0x26, 0x01}}));
  // Three bytes read with 0x9F never carry the fourth byte that tells these parts apart.
  EXPECT_EQ(IdentificationBytesForRow(33, 0x9F), std::nullopt);
  EXPECT_EQ(IdentificationBytesForRow(1, 0x15), (Answer{{0xC2, 0, 0, 0}}));
  EXPECT_EQ(IdentificationBytesForRow(0, 0x9F), (Answer{{0x00, 0, 0, 0}}));
  EXPECT_EQ(IdentificationBytesForRow(2, 0x9F), std::nullopt);
  EXPECT_EQ(IdentificationBytesForRow(72, 0x9F), std::nullopt);
  EXPECT_EQ(IdentificationBytesForRow(1, 0x4B), std::nullopt);
}

}  // namespace
}  // namespace kq
