#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "device/flash_geometry.h"
#include "device/flash_operations.h"
#include "device/flash_part.h"
#include "device/mutex_hold.h"

namespace kq {
namespace {

// The step at which a procedure gave up; it decides the clean-up.
enum class FlashStep : int {
  kDone = 0,
  kWriteEnable = -60,
  kWriteDisable = -61,
  kReadBack = -66,
  kBusyWait = -67,
  kWriteStatus = -69,
  kChipErase = -71,
  kPageProgram = -72,
  kRead = -73,
  kBlankCheck = -74,
};

bool ProcedureUsable(const DeviceRecord& record) {
  return !DeviceTextEmpty(record.diskPath) && record.flashPart != nullptr;
}

// After a step that may have left the write-enable latch set, a write disable keeps a stray
// command from changing the flash; whether it gets through changes nothing about the failure.
// The failing step is told to the channel's observer: the result itself is only 0.
int Finish(const CommandChannel& channel, const DeviceRecord& record, FlashStep step,
           std::initializer_list<FlashStep> stepsThatLeaveWritesEnabled) {
  if (step == FlashStep::kDone)
    return 1;
  if (channel.observer != nullptr)
    channel.observer->OnFlashStepFailed(DeviceTextView(record.diskPath), static_cast<int>(step));
  if (std::find(stepsThatLeaveWritesEnabled.begin(), stepsThatLeaveWritesEnabled.end(), step) !=
      stepsThatLeaveWritesEnabled.end()) {
    FlashSetWriteEnable(channel, record, 0);
  }
  return 0;
}

// Status bytes for the status write: the low byte, and the second byte for parts that take two.
std::array<uint8_t, kMaxStatusBytes> ProtectionStatusBytes(const FlashPartEntry& part,
                                                           int protect) {
  const uint32_t value = protect != 0 ? part.protectValue() : part.unprotectValue();
  std::array<uint8_t, kMaxStatusBytes> status{};
  status[0] = static_cast<uint8_t>(value);
  if (part[kSlotWriteStatus].commandLength == 3)
    status[1] = static_cast<uint8_t>(value >> 8);
  return status;
}

FlashStep SetProtectionSteps(const CommandChannel& channel, const DeviceRecord& record,
                             int protect) {
  const FlashPartEntry& part = *record.flashPart;
  const std::array<uint8_t, kMaxStatusBytes> status = ProtectionStatusBytes(part, protect);
  if (!FlashSetWriteEnable(channel, record, 1))
    return FlashStep::kWriteEnable;
  if (!FlashWriteStatus(channel, record, status.data()))
    return FlashStep::kWriteStatus;
  if (!FlashWaitReady(channel, record, part[kSlotWriteStatus].waitMs))
    return FlashStep::kBusyWait;
  if (!FlashSetWriteEnable(channel, record, 0))
    return FlashStep::kWriteDisable;
  return FlashStep::kDone;
}

// Erases the whole chip and checks that its first piece reads back blank.
FlashStep EraseAndCheckSteps(const CommandChannel& channel, const DeviceRecord& record) {
  const FlashPartEntry& part = *record.flashPart;
  const uint32_t checked = FlashPieceLength(part);
  std::array<uint8_t, kMaxFlashPiece> readBack;
  readBack.fill(0xFF);

  if (!FlashChipErase(channel, record))
    return FlashStep::kChipErase;
  if (!FlashWaitReady(channel, record, part[kSlotChipErase].waitMs))
    return FlashStep::kBusyWait;
  if (!FlashReadData(channel, record, 0, readBack.data(), checked))
    return FlashStep::kReadBack;
  if (!FlashWaitReady(channel, record, part[kSlotRead].waitMs))
    return FlashStep::kBusyWait;
  const bool blank = std::all_of(readBack.begin(), readBack.begin() + checked,
                                 [](uint8_t byte) { return byte == 0xFF; });
  return blank ? FlashStep::kDone : FlashStep::kBlankCheck;
}

// Pieces end at page boundaries: a page program that crossed one would wrap inside its page.
FlashStep ProgramSteps(const CommandChannel& channel, const DeviceRecord& record, uint32_t address,
                       const uint8_t* data, uint32_t length) {
  const FlashPartEntry& part = *record.flashPart;
  const uint32_t pageLength = FlashPieceLength(part);
  for (uint32_t done = 0; done < length;) {
    const uint32_t at = address + done;
    const uint32_t piece = std::min(pageLength - at % pageLength, length - done);
    if (!FlashPageProgram(channel, record, at, data + done, piece))
      return FlashStep::kPageProgram;
    if (!FlashWaitReady(channel, record, part[kSlotPageProgram].waitMs)) {
      return FlashStep::kBusyWait;
    }
    done += piece;
  }
  return FlashStep::kDone;
}

FlashStep ReadSteps(const CommandChannel& channel, const DeviceRecord& record, uint32_t address,
                    uint8_t* destination, uint32_t length) {
  const FlashPartEntry& part = *record.flashPart;
  const uint32_t pieceLength = FlashPieceLength(part);
  for (uint32_t done = 0; done < length;) {
    const uint32_t piece = std::min(pieceLength, length - done);
    if (!FlashReadData(channel, record, address + done, destination + done, piece)) {
      return FlashStep::kRead;
    }
    if (!FlashWaitReady(channel, record, part[kSlotRead].waitMs))
      return FlashStep::kBusyWait;
    done += piece;
  }
  return FlashStep::kDone;
}

// A range is refused before anything is sent when it could not be moved whole: a malformed
// part without pieces, a missing buffer, or addresses beyond what three address bytes reach.
bool RangeUsable(const DeviceRecord& record, uint32_t address, const void* buffer,
                 uint32_t length) {
  if (length == 0)
    return true;
  return FlashPieceLength(*record.flashPart) > 0 && buffer != nullptr &&
         FlashRangeAddressable(address, length);
}

}  // namespace

int FlashSetProtection(const CommandChannel& channel, DeviceRecord record, int protect) {
  if (!ProcedureUsable(record))
    return 0;
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  const FlashStep step = SetProtectionSteps(channel, record, protect);
  return Finish(channel, record, step, {FlashStep::kWriteStatus, FlashStep::kBusyWait});
}

int FlashEraseAndCheck(const CommandChannel& channel, DeviceRecord record) {
  if (!ProcedureUsable(record) || FlashPieceLength(*record.flashPart) == 0)
    return 0;
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  const FlashStep step = EraseAndCheckSteps(channel, record);
  return Finish(channel, record, step, {FlashStep::kChipErase, FlashStep::kBusyWait});
}

int FlashProgramRange(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                      const uint8_t* data, uint32_t length) {
  if (!ProcedureUsable(record) || !RangeUsable(record, address, data, length))
    return 0;
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  const FlashStep step = ProgramSteps(channel, record, address, data, length);
  // Pages already programmed stay programmed.
  return Finish(channel, record, step, {FlashStep::kPageProgram, FlashStep::kBusyWait});
}

int FlashReadRange(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                   uint8_t* destination, uint32_t length) {
  if (!ProcedureUsable(record) || !RangeUsable(record, address, destination, length))
    return 0;
  MutexHold hold(record.commandMutex);
  if (!hold.acquired())
    return 0;
  // A read changes nothing on the flash, so it needs no clean-up; pieces read stay read.
  return Finish(channel, record, ReadSteps(channel, record, address, destination, length), {});
}

}  // namespace kq
