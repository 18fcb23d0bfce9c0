#include <gtest/gtest.h>

#include "device/flash_part.h"
#include "expected_parts.h"

namespace kq {
namespace {

using testing::kExpectedParts;

void ExpectCommand(const FlashCommand& actual, const FlashCommand& expected, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(actual.opcode, expected.opcode);
  EXPECT_EQ(actual.commandLength, expected.commandLength);
  EXPECT_EQ(actual.dataCount, expected.dataCount);
  EXPECT_EQ(actual.waitMs, expected.waitMs);
}

TEST(FlashPartTable, EveryRowCarriesTheValuesOfItsPart) {
  for (const auto& expected : kExpectedParts) {
    SCOPED_TRACE(::testing::Message() << "row " << expected.row);
    const FlashPartEntry& part = FlashPartTable[expected.row];
    EXPECT_EQ(part.pageSize, expected.pageSize);

    const FlashCommand& writeStatus = part[kSlotWriteStatus];
    EXPECT_EQ(writeStatus.opcode, expected.writeStatus.opcode);
    EXPECT_EQ(writeStatus.commandLength, expected.writeStatus.length);
    EXPECT_EQ(writeStatus.waitMs, expected.writeStatus.waitMs);

    EXPECT_EQ(part[kSlotRead].waitMs, expected.readWaitMs);
    EXPECT_EQ(part[kSlotPageProgram].waitMs, expected.programWaitMs);

    const FlashCommand& readId = part[kSlotReadId];
    EXPECT_EQ(readId.opcode, expected.readId.opcode);
    EXPECT_EQ(readId.commandLength, expected.readId.length);
    EXPECT_EQ(readId.dataCount, expected.readId.count);

    EXPECT_EQ(part[kSlotChipErase].opcode, expected.chipErase.opcode);
    EXPECT_EQ(part[kSlotChipErase].waitMs, expected.chipErase.waitMs);

    EXPECT_EQ(part[kSlotEnableWriteStatus].opcode, expected.enableWriteStatus.opcode);
    EXPECT_EQ(part[kSlotEnableWriteStatus].commandLength, expected.enableWriteStatus.length);

    EXPECT_EQ(part.protectValue(), expected.protectValue);
  }
}

TEST(FlashPartTable, EveryRowSharesTheCommonCommands) {
  for (uint32_t row = 0; row < kFlashPartCount; ++row) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    const FlashPartEntry& part = FlashPartTable[row];
    EXPECT_EQ(part[kSlotWriteEnable].opcode, 0x06u);
    EXPECT_EQ(part[kSlotWriteEnable].commandLength, 1u);
    EXPECT_EQ(part[kSlotWriteEnable].dataCount, 0u);
    EXPECT_EQ(part[kSlotWriteDisable].opcode, 0x04u);
    EXPECT_EQ(part[kSlotWriteDisable].commandLength, 1u);
    EXPECT_EQ(part[kSlotWriteDisable].dataCount, 0u);
    EXPECT_EQ(part[kSlotReadStatus].opcode, 0x05u);
    EXPECT_EQ(part[kSlotReadStatus].commandLength, 1u);
    EXPECT_EQ(part[kSlotReadStatus].dataCount, 1u);
    EXPECT_EQ(part[kSlotRead].opcode, 0x03u);
    EXPECT_EQ(part[kSlotRead].commandLength, 4u);
    EXPECT_EQ(part[kSlotPageProgram].opcode, 0x02u);
    EXPECT_EQ(part[kSlotPageProgram].commandLength, 4u);
    EXPECT_EQ(part[kSlotChipErase].commandLength, 1u);
    EXPECT_EQ(part.unprotectValue(), 0u);
    // The status write carries one or two status bytes behind its opcode.
    if (part[kSlotWriteStatus].opcode != 0) {
      EXPECT_TRUE(part[kSlotWriteStatus].commandLength == 2 ||
                  part[kSlotWriteStatus].commandLength == 3);
    }
  }
}

TEST(FlashPartTable, RowOneCarriesEveryCommandOfItsPart) {
  const FlashPartEntry& part = FlashPartTable[1];
  EXPECT_EQ(part.pageSize, 256u);
  std::array<FlashCommand, kFlashSlotCount> expected{};
  expected[0] = {0x06, 1, 0, 1};
  expected[1] = {0x04, 1, 0, 1};
  expected[2] = {0x05, 1, 1, 1};
  expected[3] = {0x01, 2, 0, 5};
  expected[4] = {0x03, 4, 256, 1};
  expected[5] = {0x02, 4, 0, 1};
  expected[6] = {0x9F, 1, 3, 1};
  expected[7] = {0x20, 4, 16, 60};
  expected[8] = {0xC7, 1, 1, 1000};
  expected[9] = {0xD8, 4, 16, 1000};
  expected[10] = {0x0B, 5, 255, 1};
  expected[14] = {0xB9, 1, 0, 1};
  expected[15] = {0xAB, 1, 0, 1};
  expected[16] = {0xAB, 4, 1, 1};
  expected[17] = {0x90, 4, 2, 1};
  expected[18] = {0x90, 4, 2, 1};
  expected[21] = {0, 0, 0x0C, 0};
  expected[26] = {0x5A, 5, 16, 1};
  for (std::size_t slot = 0; slot < kFlashSlotCount; ++slot) {
    ExpectCommand(part.commands[slot], expected[slot], ("slot " + std::to_string(slot)).c_str());
  }
}

}  // namespace
}  // namespace kq
