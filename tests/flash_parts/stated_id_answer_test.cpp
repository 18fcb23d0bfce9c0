#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "device/flash_id_answer.h"
#include "device/flash_identification.h"
#include "expected_parts.h"

namespace kq {
namespace {

using testing::kExpectedParts;
using testing::Selection;

constexpr std::array<uint8_t, 4> kIdOpcodes = {0x9F, 0x90, 0xAB, 0x15};

TEST(StatedIdAnswer, EveryAnswerRoundTripsThroughTheDecoder) {
  for (uint32_t row = 0; row < kFlashPartCount; ++row) {
    for (uint8_t opcode : kIdOpcodes) {
      SCOPED_TRACE(::testing::Message()
                   << "row " << row << " opcode 0x" << std::hex << int{opcode});
      const auto answer = StatedIdAnswer(row, opcode);
      if (!answer)
        continue;
      EXPECT_EQ(DecodeFlashId(IdentificationValue(*answer), opcode).index, row);
      // A flash sends only as many bytes as the opcode reads; the rest of the buffer stays 0.
      for (uint32_t i = IdentificationByteCount(opcode); i < answer->size(); ++i) {
        EXPECT_EQ((*answer)[i], 0) << "byte " << i;
      }
    }
  }
}

TEST(StatedIdAnswer, AnswersAgreeWithTheMakerOfEachPart) {
  for (const auto& part : kExpectedParts) {
    SCOPED_TRACE(::testing::Message() << "row " << part.row);
    int answered = 0;
    for (uint8_t opcode : kIdOpcodes) {
      const auto answer = StatedIdAnswer(part.row, opcode);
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
TEST(StatedIdAnswer, RowsWithoutAnswerAreUnreachableWithThatOpcode) {
  for (uint8_t opcode : kIdOpcodes) {
    SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << int{opcode});
    const uint32_t count = IdentificationByteCount(opcode);
    std::array<bool, kFlashPartCount> reachable{};
    // Maker bytes of no maker all decode alike, so every maker byte need not be swept with every
    // device byte: the makers' bytes, plus 0x00 for the rest.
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
      EXPECT_EQ(StatedIdAnswer(row, opcode).has_value(), reachable[row]) << "row " << row;
    }
  }
}

TEST(StatedIdAnswer, KnownAnswers) {
  using Answer = std::optional<IdentificationAnswer>;
  EXPECT_EQ(StatedIdAnswer(62, 0x9F), (Answer{{0xEF, 0x40, 0x18, 0}}));
  EXPECT_EQ(StatedIdAnswer(62, 0x90), (Answer{{0xEF, 0x17, 0, 0}}));
  EXPECT_EQ(StatedIdAnswer(33, 0x90), (Answer{{0xBF, 0, 0x26, 0x01}}));
  // Three bytes read with 0x9F never carry the fourth byte that tells these parts apart.
  EXPECT_EQ(StatedIdAnswer(33, 0x9F), std::nullopt);
  EXPECT_EQ(StatedIdAnswer(1, 0x15), (Answer{{0xC2, 0, 0, 0}}));
  EXPECT_EQ(StatedIdAnswer(0, 0x9F), (Answer{{0x00, 0, 0, 0}}));
  EXPECT_EQ(StatedIdAnswer(2, 0x9F), std::nullopt);
  EXPECT_EQ(StatedIdAnswer(kFlashPartCount, 0x9F), std::nullopt);
  EXPECT_EQ(StatedIdAnswer(1, 0x4B), std::nullopt);
}

}  // namespace
}  // namespace kq
