#include "emulator/flash_id_answers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "device/flash_id_answer.h"

namespace kq {

namespace {

// The row's answer to its own read-identification opcode, or else to any opcode it states one for.
std::optional<IdentificationAnswer> AnyStatedAnswer(uint32_t row) {
  if (row >= kFlashPartRows.size())
    return std::nullopt;
  const auto ownOpcode = static_cast<uint8_t>(kFlashPartRows[row].readId.opcode);
  if (auto answer = StatedIdAnswer(row, ownOpcode))
    return answer;
  for (uint8_t other : kFlashIdOpcodes) {
    if (auto answer = StatedIdAnswer(row, other))
      return answer;
  }
  return std::nullopt;
}

// As many bytes as the opcode reads; all ones, as from a part the tool cannot name, without an
// answer.
FlashIdAnswer AsFlashAnswer(const std::optional<IdentificationAnswer>& answer, uint8_t opcode) {
  FlashIdAnswer flashAnswer;
  if (!answer) {
    flashAnswer.bytes.assign(4, 0xFF);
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
  for (const FlashPartRow& part : kFlashPartRows) {
    const auto opcode = static_cast<uint8_t>(part.readId.opcode);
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
  const bool identifiable = RowIsIdentifiable(row);
  FlashIdAnswers answers;
  bool selectedYet = false;
  for (uint8_t opcode : ProbeOrder()) {
    if (auto own = StatedIdAnswer(row, opcode)) {
      answers[opcode] = AsFlashAnswer(own, opcode);
      selectedYet = true;
    } else if (identifiable && !selectedYet) {
      answers[opcode] = FlashIdAnswer{false, {}};
    } else {
      answers[opcode] = AsFlashAnswer(AnyStatedAnswer(row), opcode);
    }
  }
  return answers;
}

}  // namespace kq
