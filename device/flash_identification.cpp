#include "device/flash_identification.h"

#include "device/flash_id_answer.h"
#include "device/flash_operations.h"
#include "device/mutex_hold.h"

namespace kq {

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
    IdentificationAnswer buffer{};  // zeroed: a shorter answer leaves the later bytes 0
    // A part that would answer with more bytes than the buffer holds is not probed at all.
    if (readId.dataCount > buffer.size())
      continue;
    record.flashPart = &candidate;
    if (!FlashReadId(channel, record, buffer.data()))
      continue;
    // The answering row only tells how the bytes were asked for; the decoder picks the part.
    const DecodedFlashPart decoded =
        DecodeFlashId(IdentificationValue(buffer), static_cast<uint8_t>(readId.opcode));
    chosen = decoded.row;
    chosenId = decoded.index;
    record.flashIdOpcode = static_cast<uint8_t>(readId.opcode);
    record.flashIdAnswer = buffer;
    break;
  }
  record.flashPart = chosen;
  record.flashId = chosenId;
  return chosen != nullptr && chosenId != kNoFlashId ? 1 : 0;
}

}  // namespace kq
