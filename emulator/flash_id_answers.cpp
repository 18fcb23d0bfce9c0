#include "emulator/flash_id_answers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "device/flash_id_inverse.h"

namespace kq {

namespace {

std::optional<IdentificationAnswer> AnswerSelectingRow(uint32_t row, uint8_t preferredOpcode) {
  if (auto answer = IdentificationBytesForRow(row, preferredOpcode))
    return answer;
  const auto ownOpcode = static_cast<uint8_t>(FlashPartTable[row][kSlotReadId].opcode);
  if (auto answer = IdentificationBytesForRow(row, ownOpcode))
    return answer;
  for (uint8_t opcode : kFlashIdOpcodes) {
    if (auto answer = IdentificationBytesForRow(row, opcode))
      return answer;
  }
  return std::nullopt;
}

// The answer of the row, or of the nearest row above it that has one.
std::optional<IdentificationAnswer> ClosestAnswer(uint32_t row, uint8_t opcode) {
  for (uint32_t candidate = row + 1; candidate-- > 0;) {
    if (auto answer = AnswerSelectingRow(candidate, opcode))
      return answer;
  }
  return std::nullopt;
}

FlashIdAnswer AsFlashAnswer(const std::optional<IdentificationAnswer>& answer, uint8_t opcode) {
  FlashIdAnswer flashAnswer;
  if (!answer) {
    flashAnswer.bytes.assign(4, 0xFF);  // a part the tool cannot name
    return flashAnswer;
  }
  const uint32_t count = IdentificationByteCount(opcode);
  const std::size_t sent = count == 0 || count > answer->size() ? answer->size() : count;
  flashAnswer.bytes.assign(answer->begin(), answer->begin() + static_cast<std::ptrdiff_t>(sent));
  return flashAnswer;
}

// The identification opcodes in the order the tool's probing meets them: the table's order.
std::vector<uint8_t> ProbeOrder() {
  std::vector<uint8_t> order;
  for (const FlashPartEntry& part : FlashPartTable) {
    const auto opcode = static_cast<uint8_t>(part[kSlotReadId].opcode);
    if (std::find(order.begin(), order.end(), opcode) == order.end())
      order.push_back(opcode);
  }
  for (uint8_t opcode : kFlashIdOpcodes) {
    if (std::find(order.begin(), order.end(), opcode) == order.end())
      order.push_back(opcode);
  }
  return order;
}

}  // namespace

FlashIdAnswers DefaultFlashIdAnswers(uint32_t row) {
  const bool decodable = AnswerSelectingRow(row, kFlashIdOpcodes[0]).has_value();
  FlashIdAnswers answers;
  bool selectedYet = false;
  for (uint8_t opcode : ProbeOrder()) {
    if (auto exact = IdentificationBytesForRow(row, opcode)) {
      answers[opcode] = AsFlashAnswer(exact, opcode);
      selectedYet = true;
    } else if (decodable && !selectedYet) {
      answers[opcode] = FlashIdAnswer{false, {}};
    } else {
      answers[opcode] = AsFlashAnswer(ClosestAnswer(row, opcode), opcode);
    }
  }
  return answers;
}

}  // namespace kq
