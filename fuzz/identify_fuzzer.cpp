// Fuzzes how the tool takes in what a controller and its flash answer during discovery: the
// decoding of a flash identification value, the answers the part rows state (the emulator answers
// with them), and the identify step (controller type, access mode, flash-part identification)
// against a reader whose every answer comes from the input.
//
// Input (FuzzedDataProvider): an identification value and opcode to decode, a row and an opcode
// whose stated answer to decode, the starting state of a working record, then the reader's
// answers, command by command, until the input runs out.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "device/command_channel.h"
#include "device/device_record.h"
#include "device/flash_id_answer.h"
#include "device/flash_identification.h"
#include "device/flash_part.h"
#include "discovery/identify_step.h"
#include "emulator/virtual_clock.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/one_reader_tree.h"
#include "fuzz/support/scripted_transport.h"

namespace {

using namespace kq;

constexpr uint8_t kIdOpcodes[] = {0x9F, 0x90, 0xAB, 0x15};

uint8_t TakeOpcode(FuzzedDataProvider& input) {
  const uint8_t raw = input.ConsumeIntegral<uint8_t>();
  // Mostly one of the opcodes the table reads with; sometimes any byte.
  return (raw & 0x80) != 0 ? raw : kIdOpcodes[raw % 4];
}

bool IsTableRow(const FlashPartEntry* row, uint32_t index) {
  return index < kFlashPartCount && row == &FlashPartTable[index];
}

void CheckDecoder(FuzzedDataProvider& input) {
  const uint32_t value = input.ConsumeIntegral<uint32_t>();
  const uint8_t opcode = TakeOpcode(input);
  const DecodedFlashPart decoded = DecodeFlashId(value, opcode);
  KQ_FUZZ_CHECK(IsTableRow(decoded.row, decoded.index));
  const DecodedFlashPart again = DecodeFlashId(value, opcode);
  KQ_FUZZ_CHECK(again.index == decoded.index && again.row == decoded.row);

  // The answer a row states (the emulator's answer) makes the decoder pick that very row.
  const uint32_t row = input.ConsumeIntegral<uint32_t>() % (kFlashPartCount + 4);
  const uint8_t answerOpcode = TakeOpcode(input);
  if (const auto answer = StatedIdAnswer(row, answerOpcode)) {
    KQ_FUZZ_CHECK(row < kFlashPartCount);
    KQ_FUZZ_CHECK(DecodeFlashId(IdentificationValue(*answer), answerOpcode).index == row);
  }
}

int32_t TakeAccessMode(FuzzedDataProvider& input) {
  constexpr int32_t kModes[] = {access_mode::kUnset, access_mode::kSpiFlash, access_mode::kNoFlash,
                                access_mode::kSectorStorage, access_mode::kOther};
  const uint8_t raw = input.ConsumeIntegral<uint8_t>();
  if (raw < 0xF0)
    return raw < 0xC0 ? access_mode::kUnset : kModes[raw % 5];
  return input.ConsumeIntegral<int32_t>();
}

DeviceRecord TakeRecord(FuzzedDataProvider& input, NamedMutex& mutex) {
  DeviceRecord record{};
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  if ((flags & 0x01) == 0)
    SetDeviceText(record.diskPath, fuzz::kReaderDiskPath);
  if ((flags & 0x02) == 0)
    record.commandMutex = &mutex;
  // An earlier reply of the same working record may have set a controller type already.
  if ((flags & 0x0C) == 0x0C)
    record.chipType = input.ConsumeIntegral<uint8_t>();
  record.accessMode = TakeAccessMode(input);
  return record;
}

// What a record holds after an accepted identify step follows from its controller type.
void CheckAccepted(const DeviceRecord& record) {
  switch (record.chipType) {
    case 0:
      KQ_FUZZ_CHECK(record.accessMode == access_mode::kOther);
      break;
    case 1:
      KQ_FUZZ_CHECK(record.accessMode == access_mode::kSpiFlash);
      KQ_FUZZ_CHECK(IsTableRow(record.flashPart, record.flashId));
      return;
    case 2:
      KQ_FUZZ_CHECK(record.accessMode == access_mode::kSectorStorage);
      break;
    case 3:
      KQ_FUZZ_CHECK(record.accessMode == access_mode::kNoFlash);
      break;
    default:
      KQ_FUZZ_CHECK(false);  // refused types are never accepted
  }
  KQ_FUZZ_CHECK(record.flashPart == nullptr && record.flashId == kNoFlashId);
}

// A record's flash part is either nothing or a row of the table that its flashId names.
void CheckFlashPart(const DeviceRecord& record) {
  if (record.flashPart != nullptr)
    KQ_FUZZ_CHECK(IsTableRow(record.flashPart, record.flashId));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  CheckDecoder(input);

  VirtualClock clock;
  fuzz::ScriptedTransport transport(input);
  const CommandChannel channel{transport, clock};
  fuzz::FreeMutex mutex;

  DeviceRecord record = TakeRecord(input, mutex);
  const uint8_t chipTypeBefore = record.chipType;
  const int32_t accessModeBefore = record.accessMode;
  if (RunIdentifyStep(channel, record)) {
    KQ_FUZZ_CHECK(chipTypeBefore == 0 || record.chipType == chipTypeBefore);
    KQ_FUZZ_CHECK(accessModeBefore == access_mode::kUnset ||
                  accessModeBefore == access_mode::kOther);
    CheckAccepted(record);
  } else {
    CheckFlashPart(record);
  }

  // The flash identification on its own, with whatever answers are left.
  DeviceRecord flashRecord = TakeRecord(input, mutex);
  if (IdentifyFlashPart(channel, flashRecord) == 1)
    KQ_FUZZ_CHECK(IsTableRow(flashRecord.flashPart, flashRecord.flashId));
  else
    CheckFlashPart(flashRecord);
  return 0;
}
