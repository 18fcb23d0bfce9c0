#include "discovery/identify_step.h"

#include "device/flash_identification.h"
#include "device/flash_part.h"

namespace kq {

namespace {

void SetWithoutFlashPart(DeviceRecord& record, int32_t accessMode) {
  record.accessMode = accessMode;
  record.flashPart = nullptr;
  record.flashId = kNoFlashId;
  record.storage = accessMode == access_mode::kSectorStorage ? FirmwareStorage::kSectors
                                                             : FirmwareStorage::kNone;
}

bool IdentifySpiFlash(const CommandChannel& channel, DeviceRecord& record) {
  record.accessMode = access_mode::kSpiFlash;
  // Every flash command of this reader depends on the row, so a success without a usable row
  // counts as a failure too.
  const bool identified = IdentifyFlashPart(channel, record) != 0 && record.flashPart != nullptr &&
                          record.flashId < kFlashPartCount;
  if (!identified) {
    record.flashPart = nullptr;
    record.flashId = kNoFlashId;
  }
  record.storage = identified ? FirmwareStorage::kSpiFlash : FirmwareStorage::kNone;
  return identified;
}

}  // namespace

void TakeChipType(DeviceRecord& record, const IdentifyReply& reply) {
  if (record.chipType == 0)
    record.chipType = reply.chipType();
}

bool SetAccessMode(const CommandChannel& channel, DeviceRecord& record) {
  if (record.accessMode != access_mode::kUnset && record.accessMode != access_mode::kOther) {
    return false;
  }
  switch (record.chipType) {
    case 0:
      SetWithoutFlashPart(record, access_mode::kOther);
      return true;
    case 1:
      return IdentifySpiFlash(channel, record);
    case 2:
      SetWithoutFlashPart(record, access_mode::kSectorStorage);
      return true;
    case 3:
      SetWithoutFlashPart(record, access_mode::kNoFlash);
      return true;
    default:
      SetWithoutFlashPart(record, access_mode::kOther);
      return false;
  }
}

bool RunIdentifyStep(const CommandChannel& channel, DeviceRecord& record) {
  IdentifyReply reply{};
  if (IdentifyController(channel, record, &reply) == 0)
    return false;
  TakeChipType(record, reply);
  return SetAccessMode(channel, record);
}

}  // namespace kq
