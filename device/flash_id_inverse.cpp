#include "device/flash_id_inverse.h"

#include "device/flash_id_rules.h"
#include "device/flash_identification.h"
#include "device/flash_part.h"

namespace kq {
namespace {

IdentificationAnswer AnswerForTest(uint8_t maker, const DeviceTest& test) {
  switch (test.bytes) {
    case DeviceByteTest::kSecond:
      return {maker, test.firstExpected, 0, 0};
    case DeviceByteTest::kThird:
      return {maker, 0, test.firstExpected, 0};
    case DeviceByteTest::kSecondAndThird:
      return {maker, test.firstExpected, test.secondExpected, 0};
    case DeviceByteTest::kThirdAndFourth:
      return {maker, 0, test.firstExpected, test.secondExpected};
  }
  return {maker, 0, 0, 0};
}

// Confirms a candidate with the decoder itself, so overlapping tests or a byte the flash never
// sends cannot yield a wrong answer.
bool Selects(const IdentificationAnswer& answer, uint32_t byteCount, uint32_t row, uint8_t opcode) {
  for (uint32_t i = byteCount; i < answer.size(); ++i) {
    if (answer[i] != 0)
      return false;
  }
  const uint32_t value = static_cast<uint32_t>(answer[0]) | static_cast<uint32_t>(answer[1]) << 8 |
                         static_cast<uint32_t>(answer[2]) << 16 |
                         static_cast<uint32_t>(answer[3]) << 24;
  return DecodeFlashId(value, opcode).index == row;
}

// Device bytes that match none of the maker's tests, for its default row.
std::optional<IdentificationAnswer> DefaultAnswer(uint8_t maker, uint32_t byteCount, uint32_t row,
                                                  uint8_t opcode) {
  for (uint32_t second = 0; second <= 0xFF; ++second) {
    const IdentificationAnswer answer{maker, static_cast<uint8_t>(second), 0, 0};
    if (Selects(answer, byteCount, row, opcode))
      return answer;
  }
  return std::nullopt;
}

std::optional<uint8_t> FirstMakerWithoutRule() {
  for (uint32_t maker = 0; maker <= 0xFF; ++maker) {
    if (FindMakerRule(static_cast<uint8_t>(maker)) == nullptr)
      return static_cast<uint8_t>(maker);
  }
  return std::nullopt;
}

}  // namespace

uint32_t IdentificationByteCount(uint8_t opcode) {
  for (const FlashPartEntry& part : FlashPartTable) {
    const FlashCommand& readId = part[kSlotReadId];
    if (readId.opcode == opcode)
      return readId.dataCount;
  }
  return 0;
}

std::optional<IdentificationAnswer> IdentificationBytesForRow(uint32_t row, uint8_t opcode) {
  const uint32_t byteCount = IdentificationByteCount(opcode);
  if (row >= kFlashPartCount || byteCount == 0)
    return std::nullopt;

  const uint8_t opcodeBit = IdOpcodeBit(opcode);
  for (const MakerRule& rule : MakerRules()) {
    for (const DeviceTest& test : rule.tests) {
      if (test.row != row || (test.opcodes & opcodeBit) == 0)
        continue;
      const IdentificationAnswer answer = AnswerForTest(rule.maker, test);
      if (Selects(answer, byteCount, row, opcode))
        return answer;
    }
    if (rule.defaultRow == row) {
      if (auto answer = DefaultAnswer(rule.maker, byteCount, row, opcode))
        return answer;
    }
  }
  if (row == kUnknownMakerRow) {
    if (const auto maker = FirstMakerWithoutRule()) {
      const IdentificationAnswer answer{*maker, 0, 0, 0};
      if (Selects(answer, byteCount, row, opcode))
        return answer;
    }
  }
  return std::nullopt;
}

}  // namespace kq
