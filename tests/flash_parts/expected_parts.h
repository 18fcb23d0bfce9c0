#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/first_offending_row.h"
#include "device/flash_part.h"

namespace kq::testing {

// The parts as their data sheets and the controller's needs describe them, written down apart
// from the table in the program so that a slip in either shows up as a difference.

// Which identification maker byte selects a row.
enum class Selection { kByMaker, kAnyOtherMaker, kNever };

struct MakerColumn {
  Selection selection;
  std::array<uint8_t, 2> makers;  // the second is 0 when one maker byte selects the row
  bool isDefault;                 // the maker's row when its device bytes match no test
};

struct DefaultTag {};
inline constexpr DefaultTag kDefault;
inline constexpr MakerColumn kAnyOther{Selection::kAnyOtherMaker, {0, 0}, false};
inline constexpr MakerColumn kNeverSelected{Selection::kNever, {0, 0}, false};
constexpr MakerColumn Maker(uint8_t maker) {
  return {Selection::kByMaker, {maker, 0}, false};
}
constexpr MakerColumn Maker(uint8_t maker, DefaultTag) {
  return {Selection::kByMaker, {maker, 0}, true};
}
constexpr MakerColumn Maker(uint8_t first, uint8_t second) {
  return {Selection::kByMaker, {first, second}, false};
}
constexpr MakerColumn Maker(uint8_t first, uint8_t second, DefaultTag) {
  return {Selection::kByMaker, {first, second}, true};
}

struct ExpectedPart {
  uint32_t row;
  uint32_t pageSize;
  struct {
    uint32_t opcode, length, waitMs;  // all 0: no status write
  } writeStatus;
  uint32_t readWaitMs;
  uint32_t programWaitMs;
  struct {
    uint32_t opcode, length, count;
  } readId;
  struct {
    uint32_t opcode, waitMs;
  } chipErase;
  struct {
    uint32_t opcode, length;  // both 0: none
  } enableWriteStatus;
  uint32_t protectValue;
  MakerColumn maker;
};

// clang-format off
inline constexpr auto kExpectedParts = std::to_array<ExpectedPart>({
    {0, 32, {0x01, 2, 5}, 5, 5, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x0C, kAnyOther},
    {1, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0xC7, 1000}, {0, 0}, 0x0C, Maker(0xC2, kDefault)},
    {2, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x0C, kNeverSelected},
    {3, 256, {0x01, 2, 10}, 1, 1, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x0C, Maker(0xC2)},
    {4, 256, {0x01, 2, 10}, 1, 1, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x0C, kNeverSelected},
    {5, 32, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x0C, kNeverSelected},
    {6, 32, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0x60, 1500}, {0, 0}, 0x0C, Maker(0xC2)},
    {7, 256, {0x01, 2, 40}, 1, 1, {0x9F, 1, 3}, {0x60, 9999}, {0, 0}, 0x3C, Maker(0xC2)},
    {8, 256, {0x01, 2, 40}, 1, 1, {0x9F, 1, 3}, {0x60, 9999}, {0, 0}, 0x3C, kNeverSelected},
    {9, 256, {0x01, 2, 40}, 1, 1, {0x9F, 1, 3}, {0x60, 9999}, {0, 0}, 0x3C, Maker(0xC2)},
    {10, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0x60, 400}, {0, 0}, 0x0C, Maker(0xC2)},
    {11, 256, {0x01, 2, 40}, 1, 1, {0x9F, 1, 3}, {0x60, 9999}, {0, 0}, 0x3C, Maker(0xC2)},
    {12, 256, {0x01, 2, 64}, 5, 1, {0x9F, 1, 3}, {0x60, 1700}, {0, 0}, 0x3C, Maker(0xC2)},
    {13, 256, {0x01, 3, 30}, 1, 1, {0x9F, 1, 3}, {0x60, 700}, {0, 0}, 0x3C, Maker(0xC2)},
    {14, 256, {0x01, 2, 60}, 1, 1, {0x15, 1, 2}, {0x62, 1100}, {0, 0}, 0x0C, Maker(0x1F, kDefault)},
    {15, 256, {0x01, 2, 60}, 1, 1, {0x15, 1, 2}, {0x62, 1100}, {0, 0}, 0x0C, kNeverSelected},
    {16, 256, {0x01, 2, 60}, 1, 1, {0x15, 1, 2}, {0x62, 1100}, {0, 0}, 0x0C, kNeverSelected},
    {17, 128, {0x01, 2, 60}, 1, 1, {0x15, 1, 2}, {0x62, 1100}, {0, 0}, 0x0C, Maker(0x1F)},
    {18, 256, {0x01, 2, 1}, 1, 1, {0x9F, 1, 3}, {0x60, 9000}, {0, 0}, 0x3C, Maker(0x1F)},
    {19, 256, {0x01, 2, 15}, 1, 1, {0x9F, 1, 3}, {0xC7, 5000}, {0, 0}, 0x3C, Maker(0x1F)},
    {20, 256, {0x01, 2, 15}, 1, 1, {0x9F, 1, 3}, {0xC7, 4500}, {0, 0}, 0x3C, Maker(0x1F)},
    {21, 256, {0x01, 2, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 1000}, {0, 0}, 0x0C, Maker(0x1C, kDefault)},
    {22, 256, {0x01, 2, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 1000}, {0, 0}, 0x0C, Maker(0x1C)},
    {23, 256, {0x01, 2, 15}, 1, 1, {0x9F, 1, 3}, {0xC7, 6000}, {0, 0}, 0x0C, Maker(0x1C)},
    {24, 256, {0x01, 2, 5}, 1, 2, {0x90, 4, 4}, {0x60, 1000}, {0, 0}, 0x08, Maker(0x8C, kDefault)},
    {25, 256, {0x01, 2, 5}, 1, 2, {0x90, 4, 4}, {0x60, 1000}, {0, 0}, 0x08, Maker(0x8C)},
    {26, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0xC7, 850}, {0, 0}, 0x0C, Maker(0x20, kDefault)},
    {27, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0xC7, 850}, {0, 0}, 0x0C, Maker(0x20)},
    {28, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0xC7, 1700}, {0, 0}, 0x0C, Maker(0x20)},
    {29, 256, {0x01, 2, 10}, 1, 1, {0x90, 4, 4}, {0x60, 100}, {0x50, 1}, 0x0C, Maker(0xBF, kDefault)},
    {30, 256, {0x01, 2, 10}, 1, 1, {0x90, 4, 4}, {0x60, 100}, {0x50, 1}, 0x0C, Maker(0xBF)},
    {31, 256, {0x01, 2, 1}, 1, 2, {0x9F, 1, 3}, {0x60, 50}, {0x50, 1}, 0x3C, Maker(0xBF)},
    {32, 256, {0, 0, 0}, 1, 1, {0x9F, 1, 3}, {0xC7, 50}, {0, 0}, 0x00, Maker(0xBF)},
    {33, 256, {0, 0, 0}, 1, 1, {0x9F, 1, 3}, {0xC7, 50}, {0, 0}, 0x00, Maker(0xBF)},
    {34, 256, {0x01, 3, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 4000}, {0x50, 0}, 0x1C, Maker(0xE0, kDefault)},
    {35, 256, {0x01, 3, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 4000}, {0x50, 0}, 0x1C, Maker(0xE0)},
    {36, 256, {0x01, 2, 10}, 1, 2, {0xAB, 4, 3}, {0xC7, 15}, {0, 0}, 0x1C, Maker(0x7F, 0x9D, kDefault)},
    {37, 256, {0x01, 2, 10}, 1, 2, {0xAB, 4, 3}, {0xC7, 15}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {38, 256, {0x01, 2, 10}, 1, 2, {0xAB, 4, 3}, {0xC7, 15}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {39, 256, {0x01, 2, 60}, 1, 2, {0xAB, 4, 3}, {0xC7, 60}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {40, 256, {0x01, 2, 60}, 1, 2, {0xAB, 4, 3}, {0xC7, 60}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {41, 256, {0x01, 2, 60}, 1, 2, {0xAB, 4, 3}, {0xC7, 60}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {42, 256, {0x01, 2, 60}, 1, 2, {0xAB, 4, 3}, {0xC7, 60}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {43, 256, {0x01, 2, 2}, 1, 2, {0xAB, 4, 3}, {0xC7, 2}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {44, 256, {0x01, 2, 2}, 1, 2, {0xAB, 4, 3}, {0xC7, 400}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {45, 256, {0x01, 2, 2}, 1, 2, {0xAB, 4, 3}, {0xC7, 750}, {0, 0}, 0x1C, Maker(0x7F, 0x9D)},
    {46, 256, {0x01, 3, 2}, 1, 1, {0x9F, 1, 3}, {0xC7, 1000}, {0, 0}, 0x7C, Maker(0xC8, kDefault)},
    {47, 256, {0x01, 3, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 3000}, {0, 0}, 0x7C, Maker(0xC8)},
    {48, 256, {0x01, 3, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 2000}, {0, 0}, 0x7C, Maker(0xC8)},
    {49, 256, {0x01, 3, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 1000}, {0, 0}, 0x7C, Maker(0xC8)},
    {50, 256, {0x01, 3, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 500}, {0, 0}, 0x7C, Maker(0xC8)},
    {51, 256, {0x01, 3, 2}, 1, 1, {0x9F, 1, 3}, {0xC7, 5000}, {0, 0}, 0x7C, Maker(0xC8)},
    {52, 256, {0x01, 3, 16}, 1, 1, {0x9F, 1, 3}, {0xC7, 800}, {0, 0}, 0x7C, kNeverSelected},
    {53, 256, {0x01, 2, 5}, 1, 1, {0x9F, 1, 3}, {0xC7, 5000}, {0, 0}, 0x7C, Maker(0xC8)},
    {54, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 1500}, {0, 0}, 0x08, Maker(0xA1, kDefault)},
    {55, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 1500}, {0, 0}, 0x08, Maker(0xA1)},
    {56, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 1800}, {0, 0}, 0x08, Maker(0xA1)},
    {57, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 700}, {0, 0}, 0x08, Maker(0xA1)},
    {58, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 600}, {0, 0}, 0x08, Maker(0xA1)},
    {59, 256, {0x01, 3, 5}, 1, 2, {0x9F, 1, 3}, {0x60, 8000}, {0, 0}, 0x1C, Maker(0x37, kDefault)},
    {60, 256, {0x01, 3, 5}, 1, 2, {0x9F, 1, 3}, {0xC7, 8000}, {0, 0}, 0x1C, Maker(0x37)},
    {61, 256, {0x01, 2, 10}, 1, 1, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x1C, Maker(0xEF, kDefault)},
    {62, 256, {0x01, 2, 10}, 1, 1, {0x9F, 1, 3}, {0xC7, 8000}, {0, 0}, 0x1C, Maker(0xEF)},
    {63, 256, {0x01, 2, 16}, 1, 1, {0x9F, 1, 3}, {0xC7, 1000}, {0, 0}, 0x1C, Maker(0xEF)},
    {64, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 15}, {0, 0}, 0x1C, Maker(0x85, kDefault)},
    {65, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 15}, {0, 0}, 0x1C, Maker(0x85)},
    {66, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 15}, {0, 0}, 0x1C, Maker(0x85)},
    {67, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 15}, {0, 0}, 0x1C, Maker(0x85)},
    {68, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 15}, {0, 0}, 0x1C, Maker(0x85)},
    {69, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x1C, Maker(0x68, kDefault)},
    {70, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x1C, Maker(0x68)},
    {71, 256, {0x01, 2, 10}, 1, 2, {0x9F, 1, 3}, {0x60, 1000}, {0, 0}, 0x1C, Maker(0x68)},
});
// clang-format on

// The values are written down apart from the program's rows, but not their number: a row
// appended to device/flash_part_rows.h without its entry here, or an entry without its row,
// fails to compile.
static_assert(kExpectedParts.size() == kFlashPartCount,
              "tests/flash_parts/expected_parts.h needs one entry for each row of "
              "device/flash_part_rows.h: the comparison shows the entries, then the rows");
static_assert(OffendingRow<FirstIndexBreaking(kExpectedParts.size(),
                                              [](std::size_t index) {
                                                return kExpectedParts[index].row == index;
                                              })>::index == kExpectedParts.size(),
              "the entries of tests/flash_parts/expected_parts.h go in the order of the rows, "
              "each naming its own: this entry names another row");

}  // namespace kq::testing
