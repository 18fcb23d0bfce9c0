#include "device/flash_identification.h"

#include <array>

#include "device/flash_id_rules.h"
#include "device/flash_operations.h"
#include "device/mutex_hold.h"

namespace kq {
namespace {

// The identification answer lands in four bytes that start zeroed, so a part answering fewer
// leaves the later ones 0.
using IdentificationBuffer = std::array<uint8_t, 4>;

IdentificationBytes SplitValue(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The first byte received is the lowest byte of the value, whatever the host's byte order.
uint32_t ValueOf(const IdentificationBuffer& buffer) {
  return static_cast<uint32_t>(buffer[0]) | static_cast<uint32_t>(buffer[1]) << 8 |
         static_cast<uint32_t>(buffer[2]) << 16 | static_cast<uint32_t>(buffer[3]) << 24;
}

uint32_t DecodeRow(const IdentificationBytes& bytes, uint8_t opcode) {
  const MakerRule* rule = FindMakerRule(bytes.maker);
  if (rule == nullptr)
    return kUnknownMakerRow;
  const uint8_t opcodeBit = IdOpcodeBit(opcode);
  for (const DeviceTest& test : rule->tests) {
    if ((test.opcodes & opcodeBit) != 0 && DeviceTestMatches(test, bytes))
      return test.row;
  }
  return rule->defaultRow;
}

}  // namespace

DecodedFlashPart DecodeFlashId(uint32_t value, uint8_t opcode) {
  const uint32_t index = DecodeRow(SplitValue(value), opcode);
  return {index, &FlashPartTable[index]};
}

int IdentifyFlashPart(const CommandChannel& channel, DeviceRecord& record) {
  if (DeviceTextEmpty(record.diskPath))
    return 0;
  const MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;

  const FlashPartEntry* chosen = nullptr;
  uint32_t chosenId = kNoFlashId;
  for (const FlashPartEntry& candidate : FlashPartTable) {
    const FlashCommand& readId = candidate[kSlotReadId];
    IdentificationBuffer buffer{};
    // A part that would answer with more bytes than the buffer holds is not probed at all.
    if (readId.dataCount > buffer.size())
      continue;
    record.flashPart = &candidate;
    if (!FlashReadId(channel, record, buffer.data()))
      continue;
    // The answering row only tells how the bytes were asked for; the decoder picks the part.
    const DecodedFlashPart decoded =
        DecodeFlashId(ValueOf(buffer), static_cast<uint8_t>(readId.opcode));
    chosen = decoded.row;
    chosenId = decoded.index;
    break;
  }
  record.flashPart = chosen;
  record.flashId = chosenId;
  return chosen != nullptr && chosenId != kNoFlashId ? 1 : 0;
}

}  // namespace kq
