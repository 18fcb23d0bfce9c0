/*
 * Tests DecodeFlashId, which maps an identification value and the opcode that read it to a row of
 * FlashPartTable, where the value holds the received bytes with the maker byte lowest. A list of
 * cases gives, for each maker, the device bytes, the opcodes with which they select a row, and the
 * maker's default row that every other opcode yields. Further tests cover partial matches,
 * defaults with blank device bytes and an opcode outside the table, unknown makers falling to row
 * 0, and the byte order of the value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "device/flash_identification.h"

namespace kq {
namespace {

// The four identification opcodes tried for every case.
constexpr std::array<uint8_t, 4> kIdOpcodes = {0x9F, 0x90, 0xAB, 0x15};
constexpr uint8_t k9F = 0x9F, k90 = 0x90, kAB = 0xAB, k15 = 0x15;

// The first byte is lowest: Value(0xEF, 0x40, 0x18, 0) is 0x001840EF. The fourth byte is cast
// first because a uint8_t is promoted to int, and shifting 0x80 or more by 24 would overflow int.
uint32_t Value(uint8_t maker, uint8_t second, uint8_t third, uint8_t fourth) {
  return maker | second << 8 | third << 16 | static_cast<uint32_t>(fourth) << 24;
}

// One listed test of the decoding: the maker bytes it is listed for, the device bytes, the row
// they select with the listed opcodes, and the maker's default row, which the same bytes give with
// every other opcode.
struct DecodeCase {
  // Maker bytes that share the same rules, such as 0x7F and 0x9D.
  std::vector<uint8_t> makers;
  uint8_t second, third, fourth;
  std::vector<uint8_t> opcodes;
  uint32_t row;
  uint32_t otherwise;
};

// A function-local static, so the list is built on first use and shared by the tests.
const std::vector<DecodeCase>& ListedCases() {
  static const std::vector<DecodeCase> cases = {
      {{0x1C}, 0x20, 0x10, 0, {k9F}, 22, 21},
      {{0x1C}, 0x70, 0x15, 0, {k9F}, 23, 21},
      {{0x1C}, 0x05, 0, 0, {k90}, 22, 21},
      {{0x1C}, 0x14, 0, 0, {k90}, 23, 21},

      {{0x1F}, 0x65, 0, 0, {k9F, k15}, 17, 14},
      {{0x1F}, 0x47, 0, 0, {k9F, k15}, 18, 14},
      {{0x1F}, 0x87, 0, 0, {k9F, k15}, 19, 14},
      {{0x1F}, 0x84, 0, 0, {k9F, k15}, 20, 14},

      {{0x20}, 0, 0x10, 0, {k9F}, 27, 26},
      {{0x20}, 0, 0x11, 0, {k9F}, 28, 26},

      {{0x37}, 0, 0x16, 0, {k9F}, 60, 59},
      {{0x37}, 0x15, 0, 0, {k90}, 60, 59},

      {{0x68}, 0x40, 0x10, 0, {k9F}, 70, 69},
      {{0x68}, 0x40, 0x11, 0, {k9F}, 71, 69},
      {{0x68}, 0x05, 0, 0, {k90, kAB}, 70, 69},
      {{0x68}, 0x10, 0, 0, {k90, kAB}, 71, 69},

      {{0x7F, 0x9D}, 0, 0x10, 0, {k9F}, 37, 36},
      {{0x7F, 0x9D}, 0, 0x11, 0, {k9F}, 38, 36},
      {{0x7F, 0x9D}, 0, 0x7B, 0, {k9F}, 39, 36},
      {{0x7F, 0x9D}, 0, 0x7C, 0, {k9F}, 40, 36},
      {{0x7F, 0x9D}, 0, 0x7D, 0, {k9F}, 41, 36},
      {{0x7F, 0x9D}, 0, 0x7E, 0, {k9F}, 42, 36},
      {{0x7F, 0x9D}, 0, 0x02, 0, {k9F}, 43, 36},
      {{0x7F, 0x9D}, 0, 0x21, 0, {k9F}, 44, 36},
      {{0x7F, 0x9D}, 0, 0x42, 0, {k9F}, 45, 36},
      {{0x7F, 0x9D}, 0x10, 0, 0, {kAB}, 37, 36},
      {{0x7F, 0x9D}, 0x11, 0, 0, {kAB}, 38, 36},
      {{0x7F, 0x9D}, 0x7B, 0, 0, {kAB}, 39, 36},
      {{0x7F, 0x9D}, 0x7C, 0, 0, {kAB}, 40, 36},
      {{0x7F, 0x9D}, 0x7D, 0, 0, {kAB}, 41, 36},
      {{0x7F, 0x9D}, 0x7E, 0, 0, {kAB}, 42, 36},
      {{0x7F, 0x9D}, 0x02, 0, 0, {kAB}, 43, 36},

      {{0x85}, 0x60, 0x13, 0, {k9F, k90, kAB}, 65, 64},
      {{0x85}, 0x60, 0x12, 0, {k9F, k90, kAB}, 66, 64},
      {{0x85}, 0x60, 0x11, 0, {k9F, k90, kAB}, 67, 64},
      {{0x85}, 0x60, 0x10, 0, {k9F, k90, kAB}, 68, 64},

      {{0x8C}, 0x30, 0x11, 0, {k9F}, 25, 24},

      {{0xA1}, 0x31, 0x11, 0, {k9F, k90, kAB}, 55, 54},
      {{0xA1}, 0x31, 0x12, 0, {k9F, k90, kAB}, 56, 54},
      {{0xA1}, 0x31, 0x10, 0, {k9F, k90, kAB}, 57, 54},
      {{0xA1}, 0x40, 0x12, 0, {k9F, k90, kAB}, 58, 54},

      {{0xBF}, 0, 0x48, 0, {k9F, k90}, 30, 29},
      {{0xBF}, 0, 0x4B, 0, {k9F, k90}, 31, 29},
      {{0xBF}, 0, 0x26, 0x02, {k9F, k90}, 32, 29},
      {{0xBF}, 0, 0x26, 0x01, {k9F, k90}, 33, 29},

      {{0xC2}, 0x20, 0x12, 0, {k9F}, 12, 1},
      {{0xC2}, 0x22, 0x11, 0, {k9F}, 6, 1},
      {{0xC2}, 0x23, 0x11, 0, {k9F}, 13, 1},
      {{0xC2}, 0x10, 0, 0, {k90}, 3, 1},
      {{0xC2}, 0x05, 0, 0, {k90}, 10, 1},
      {{0xC2}, 0x16, 0, 0, {k90}, 7, 1},
      {{0xC2}, 0x17, 0, 0, {k90}, 11, 1},
      {{0xC2}, 0x19, 0, 0, {k90}, 9, 1},

      {{0xC8}, 0x40, 0x13, 0, {k9F}, 47, 46},
      {{0xC8}, 0x40, 0x12, 0, {k9F}, 48, 46},
      {{0xC8}, 0x40, 0x11, 0, {k9F}, 49, 46},
      {{0xC8}, 0x40, 0x10, 0, {k9F}, 50, 46},
      {{0xC8}, 0x40, 0x15, 0, {k9F}, 51, 46},
      {{0xC8}, 0x40, 0x18, 0, {k9F}, 53, 46},
      {{0xC8}, 0x12, 0, 0, {k90}, 47, 46},
      {{0xC8}, 0x11, 0, 0, {k90}, 48, 46},
      {{0xC8}, 0x10, 0, 0, {k90}, 49, 46},
      {{0xC8}, 0x05, 0, 0, {k90}, 50, 46},
      {{0xC8}, 0x14, 0, 0, {k90}, 51, 46},
      {{0xC8}, 0x17, 0, 0, {k90}, 53, 46},

      {{0xE0}, 0x40, 0x13, 0, {k9F, k90, kAB}, 35, 34},

      {{0xEF}, 0x30, 0x13, 0, {k9F}, 63, 61},
      {{0xEF}, 0x40, 0x18, 0, {k9F}, 62, 61},
      {{0xEF}, 0x12, 0, 0, {k90, kAB}, 63, 61},
      {{0xEF}, 0x17, 0, 0, {k90, kAB}, 62, 61},
  };
  return cases;
}

void ExpectDecodes(uint32_t value, uint8_t opcode, uint32_t row) {
  SCOPED_TRACE(::testing::Message()
               << std::hex << "value 0x" << value << " opcode 0x" << int{opcode});
  const DecodedFlashPart decoded = DecodeFlashId(value, opcode);
  EXPECT_EQ(decoded.index, row);
  // Also checks that the returned row points at the table entry for that index.
  EXPECT_EQ(decoded.row, &FlashPartTable[decoded.index]);
}

TEST(DecodeFlashId, EveryListedTestSelectsItsRowOnlyWithItsOpcodes) {
  for (const DecodeCase& c : ListedCases()) {
    for (uint8_t maker : c.makers) {
      const uint32_t value = Value(maker, c.second, c.third, c.fourth);
      for (uint8_t opcode : kIdOpcodes) {
        const bool listed = std::ranges::find(c.opcodes, opcode) != c.opcodes.end();
        // With a listed opcode the bytes select the row, otherwise the default. For example, EF 12
        // selects 63 with 0x90 or 0xAB but gives 61 with 0x9F or 0x15.
        ExpectDecodes(value, opcode, listed ? c.row : c.otherwise);
      }
    }
  }
}

// Pairs must match in both bytes, and a test of one byte ignores the bytes it does not test.
TEST(DecodeFlashId, PartialMatchesFallBackToTheDefaultRow) {
  // Third byte 0x19 breaks the pair 40 18, so the result falls back to 61.
  ExpectDecodes(Value(0xEF, 0x40, 0x19, 0), k9F, 61);
  ExpectDecodes(Value(0xEF, 0x41, 0x18, 0), k9F, 61);
  ExpectDecodes(Value(0xC2, 0x22, 0x12, 0), k9F, 1);
  // With 0x9F, maker 0xBF needs a fourth byte of 01 or 02 after 0x26, so 03 falls back to 29.
  ExpectDecodes(Value(0xBF, 0, 0x26, 0x03), k9F, 29);
  ExpectDecodes(Value(0xBF, 0, 0x26, 0), k90, 29);
  // With 0x90 the second byte is not tested, so 0x77 still gives row 33 from 26 01.
  ExpectDecodes(Value(0xBF, 0x77, 0x26, 0x01), k90, 33);
  // Only the third byte 0x42 is tested here; the second and fourth bytes are ignored.
  ExpectDecodes(Value(0x7F, 0x55, 0x42, 0x66), k9F, 45);
  ExpectDecodes(Value(0xEF, 0x17, 0x99, 0x99), k90, 62);
}

TEST(DecodeFlashId, MakerBytesWithARuleDefaultWithEveryOpcode) {
  const std::vector<std::pair<uint8_t, uint32_t>> defaults = {
      {0x1C, 21}, {0x1F, 14}, {0x20, 26}, {0x37, 59}, {0x68, 69},
      {0x7F, 36}, {0x9D, 36}, {0x85, 64}, {0x8C, 24}, {0xA1, 54},
      {0xBF, 29}, {0xC2, 1},  {0xC8, 46}, {0xE0, 34}, {0xEF, 61}};
  for (const auto& [maker, row] : defaults) {
    for (uint8_t opcode : kIdOpcodes) {
      // Zero and all-ones device bytes match no test, so each maker gives its default with every
      // opcode.
      ExpectDecodes(Value(maker, 0, 0, 0), opcode, row);
      ExpectDecodes(Value(maker, 0xFF, 0xFF, 0xFF), opcode, row);
    }
    // An opcode outside the table has no tests of its own.
    ExpectDecodes(Value(maker, 0x40, 0x18, 0x01), 0x4B, row);
  }
}

TEST(DecodeFlashId, AnyOtherMakerByteSelectsRowZero) {
  constexpr std::array<uint8_t, 15> kMakersWithRules = {
      0x1C, 0x1F, 0x20, 0x37, 0x68, 0x7F, 0x9D, 0x85, 0x8C, 0xA1, 0xBF, 0xC2, 0xC8, 0xE0, 0xEF};
  // Counting in uint32_t lets the loop reach 0xFF and stop; a uint8_t counter would wrap to 0 and
  // never end.
  for (uint32_t maker = 0; maker <= 0xFF; ++maker) {
    if (std::ranges::find(kMakersWithRules, maker) != kMakersWithRules.end())
      continue;
    for (uint8_t opcode : kIdOpcodes) {
      ExpectDecodes(Value(static_cast<uint8_t>(maker), 0x40, 0x18, 0x02), opcode, 0);
    }
  }
  // A missing or silent flash answers all ones or all zeros.
  ExpectDecodes(0xFFFFFFFFu, k9F, 0);
  ExpectDecodes(0x00000000u, k9F, 0);
  EXPECT_EQ(DecodeFlashId(0, k9F).row->pageSize, 32u);
}

// The maker byte is the first byte received, the lowest of the value.
TEST(DecodeFlashId, MakerByteIsTheLowestByte) {
  // Read with 0x9F, the value 0x001840EF has EF in its lowest byte and decodes to row 62.
  ExpectDecodes(0x001840EFu, k9F, 62);
  // Shifting by one byte puts 0x00 in the lowest byte, which is not a maker with rules, so the
  // result is row 0.
  ExpectDecodes(0xEF4018u << 8, k9F, 0);
}

}  // namespace
}  // namespace kq
