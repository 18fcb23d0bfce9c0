#pragma once

#include <cstdint>
#include <span>

namespace kq {

// The bytes of an identification answer, in the order the flash sends them: the maker byte
// first, then the device bytes.
struct IdentificationBytes {
  uint8_t maker;
  uint8_t second;
  uint8_t third;
  uint8_t fourth;
};

// Which device bytes a test compares with its expected values.
enum class DeviceByteTest : uint8_t {
  kSecond,          // second == first expected
  kThird,           // third == first expected
  kSecondAndThird,  // second == first expected and third == second expected
  kThirdAndFourth,  // third == first expected and fourth == second expected
};

// Read-identification opcodes of the part table, as bits of an opcode set.
namespace id_opcode {
inline constexpr uint8_t kJedec = 1;               // 0x9F
inline constexpr uint8_t kManufacturerDevice = 2;  // 0x90
inline constexpr uint8_t kSignature = 4;           // 0xAB
inline constexpr uint8_t kLegacy = 8;              // 0x15
}  // namespace id_opcode

// The opcode-set bit of a read-identification opcode; 0 for an opcode outside the table, which
// no device test applies to.
uint8_t IdOpcodeBit(uint8_t opcode);

// One way a maker's device bytes select a row: applies to the opcodes in its set.
struct DeviceTest {
  uint8_t opcodes;
  DeviceByteTest bytes;
  uint8_t firstExpected;
  uint8_t secondExpected;
  uint8_t row;
};

// The tests of one maker byte, tried in order; the first that matches picks the row, and when
// none does the maker's default row applies.
struct MakerRule {
  uint8_t maker;
  uint8_t defaultRow;
  std::span<const DeviceTest> tests;
};

// The row of a maker byte that has no rule (also 0x00 and 0xFF, as a missing flash answers).
inline constexpr uint8_t kUnknownMakerRow = 0;

std::span<const MakerRule> MakerRules();
const MakerRule* FindMakerRule(uint8_t maker);
bool DeviceTestMatches(const DeviceTest& test, const IdentificationBytes& bytes);

}  // namespace kq
