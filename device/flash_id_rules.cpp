#include "device/flash_id_rules.h"

#include <array>

namespace kq {
namespace {

using enum DeviceByteTest;
constexpr uint8_t k9F = id_opcode::kJedec;
constexpr uint8_t k90 = id_opcode::kManufacturerDevice;
constexpr uint8_t kAB = id_opcode::kSignature;
constexpr uint8_t k15 = id_opcode::kLegacy;

// Tests read {opcodes, compared bytes, expected values, row}.
constexpr DeviceTest k1C[] = {
    {k9F, kSecondAndThird, 0x20, 0x10, 22},
    {k9F, kSecondAndThird, 0x70, 0x15, 23},
    {k90, kSecond, 0x05, 0, 22},
    {k90, kSecond, 0x14, 0, 23},
};
constexpr DeviceTest k1F[] = {
    {k9F | k15, kSecond, 0x65, 0, 17},
    {k9F | k15, kSecond, 0x47, 0, 18},
    {k9F | k15, kSecond, 0x87, 0, 19},
    {k9F | k15, kSecond, 0x84, 0, 20},
};
constexpr DeviceTest k20[] = {
    {k9F, kThird, 0x10, 0, 27},
    {k9F, kThird, 0x11, 0, 28},
};
constexpr DeviceTest k37[] = {
    {k9F, kThird, 0x16, 0, 60},
    {k90, kSecond, 0x15, 0, 60},
};
constexpr DeviceTest k68[] = {
    {k9F, kSecondAndThird, 0x40, 0x10, 70},
    {k9F, kSecondAndThird, 0x40, 0x11, 71},
    {k90 | kAB, kSecond, 0x05, 0, 70},
    {k90 | kAB, kSecond, 0x10, 0, 71},
};
// Shared by the maker bytes 0x7F and 0x9D.
constexpr DeviceTest k7F9D[] = {
    {k9F, kThird, 0x10, 0, 37},  {k9F, kThird, 0x11, 0, 38},  {k9F, kThird, 0x7B, 0, 39},
    {k9F, kThird, 0x7C, 0, 40},  {k9F, kThird, 0x7D, 0, 41},  {k9F, kThird, 0x7E, 0, 42},
    {k9F, kThird, 0x02, 0, 43},  {k9F, kThird, 0x21, 0, 44},  {k9F, kThird, 0x42, 0, 45},
    {kAB, kSecond, 0x10, 0, 37}, {kAB, kSecond, 0x11, 0, 38}, {kAB, kSecond, 0x7B, 0, 39},
    {kAB, kSecond, 0x7C, 0, 40}, {kAB, kSecond, 0x7D, 0, 41}, {kAB, kSecond, 0x7E, 0, 42},
    {kAB, kSecond, 0x02, 0, 43},
};
constexpr DeviceTest k85[] = {
    {k9F | k90 | kAB, kSecondAndThird, 0x60, 0x13, 65},
    {k9F | k90 | kAB, kSecondAndThird, 0x60, 0x12, 66},
    {k9F | k90 | kAB, kSecondAndThird, 0x60, 0x11, 67},
    {k9F | k90 | kAB, kSecondAndThird, 0x60, 0x10, 68},
};
constexpr DeviceTest k8C[] = {
    {k9F, kSecondAndThird, 0x30, 0x11, 25},
};
constexpr DeviceTest kA1[] = {
    {k9F | k90 | kAB, kSecondAndThird, 0x31, 0x11, 55},
    {k9F | k90 | kAB, kSecondAndThird, 0x31, 0x12, 56},
    {k9F | k90 | kAB, kSecondAndThird, 0x31, 0x10, 57},
    {k9F | k90 | kAB, kSecondAndThird, 0x40, 0x12, 58},
};
constexpr DeviceTest kBF[] = {
    {k9F | k90, kThird, 0x48, 0, 30},
    {k9F | k90, kThird, 0x4B, 0, 31},
    {k9F | k90, kThirdAndFourth, 0x26, 0x02, 32},
    {k9F | k90, kThirdAndFourth, 0x26, 0x01, 33},
};
constexpr DeviceTest kC2[] = {
    {k9F, kSecondAndThird, 0x20, 0x12, 12},
    {k9F, kSecondAndThird, 0x22, 0x11, 6},
    {k9F, kSecondAndThird, 0x23, 0x11, 13},
    {k90, kSecond, 0x10, 0, 3},
    {k90, kSecond, 0x05, 0, 10},
    {k90, kSecond, 0x16, 0, 7},
    {k90, kSecond, 0x17, 0, 11},
    {k90, kSecond, 0x19, 0, 9},
};
constexpr DeviceTest kC8[] = {
    {k9F, kSecondAndThird, 0x40, 0x13, 47},
    {k9F, kSecondAndThird, 0x40, 0x12, 48},
    {k9F, kSecondAndThird, 0x40, 0x11, 49},
    {k9F, kSecondAndThird, 0x40, 0x10, 50},
    {k9F, kSecondAndThird, 0x40, 0x15, 51},
    {k9F, kSecondAndThird, 0x40, 0x18, 53},
    {k90, kSecond, 0x12, 0, 47},
    {k90, kSecond, 0x11, 0, 48},
    {k90, kSecond, 0x10, 0, 49},
    {k90, kSecond, 0x05, 0, 50},
    {k90, kSecond, 0x14, 0, 51},
    {k90, kSecond, 0x17, 0, 53},
};
constexpr DeviceTest kE0[] = {
    {k9F | k90 | kAB, kSecondAndThird, 0x40, 0x13, 35},
};
constexpr DeviceTest kEF[] = {
    {k9F, kSecondAndThird, 0x30, 0x13, 63},
    {k9F, kSecondAndThird, 0x40, 0x18, 62},
    {k90 | kAB, kSecond, 0x12, 0, 63},
    {k90 | kAB, kSecond, 0x17, 0, 62},
};

constexpr MakerRule kMakerRules[] = {
    {0x1C, 21, k1C},   {0x1F, 14, k1F},   {0x20, 26, k20}, {0x37, 59, k37}, {0x68, 69, k68},
    {0x7F, 36, k7F9D}, {0x9D, 36, k7F9D}, {0x85, 64, k85}, {0x8C, 24, k8C}, {0xA1, 54, kA1},
    {0xBF, 29, kBF},   {0xC2, 1, kC2},    {0xC8, 46, kC8}, {0xE0, 34, kE0}, {0xEF, 61, kEF},
};

}  // namespace

uint8_t IdOpcodeBit(uint8_t opcode) {
  switch (opcode) {
    case 0x9F:
      return id_opcode::kJedec;
    case 0x90:
      return id_opcode::kManufacturerDevice;
    case 0xAB:
      return id_opcode::kSignature;
    case 0x15:
      return id_opcode::kLegacy;
    default:
      return 0;
  }
}

std::span<const MakerRule> MakerRules() {
  return kMakerRules;
}

const MakerRule* FindMakerRule(uint8_t maker) {
  for (const MakerRule& rule : kMakerRules) {
    if (rule.maker == maker)
      return &rule;
  }
  return nullptr;
}

bool DeviceTestMatches(const DeviceTest& test, const IdentificationBytes& bytes) {
  switch (test.bytes) {
    case DeviceByteTest::kSecond:
      return bytes.second == test.firstExpected;
    case DeviceByteTest::kThird:
      return bytes.third == test.firstExpected;
    case DeviceByteTest::kSecondAndThird:
      return bytes.second == test.firstExpected && bytes.third == test.secondExpected;
    case DeviceByteTest::kThirdAndFourth:
      return bytes.third == test.firstExpected && bytes.fourth == test.secondExpected;
  }
  return false;
}

}  // namespace kq
