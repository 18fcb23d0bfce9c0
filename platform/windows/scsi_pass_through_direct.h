#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/scsi_transport.h"

namespace kq {

// One command as Windows' SCSI pass-through facility carries it. The members up to Cdb have the
// names, types and order of the platform's SCSI_PASS_THROUGH_DIRECT, so that the block can be
// handed to the storage driver as it stands; the filler and sense area follow.
struct PassThroughRequest {
  uint16_t Length;
  uint8_t ScsiStatus;
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
  uint8_t CdbLength;
  uint8_t SenseInfoLength;
  uint8_t DataIn;
  uint32_t DataTransferLength;
  uint32_t TimeOutValue;
  void* DataBuffer;
  uint32_t SenseInfoOffset;
  uint8_t Cdb[16];
  uint32_t Filler;
  uint8_t SenseInfo[32];
};

inline constexpr uint8_t kScsiIoctlDataOut = 0;
inline constexpr uint8_t kScsiIoctlDataIn = 1;

// Size of the platform structure in front of the filler: 44 bytes in a 32-bit process, 56 in a
// 64-bit one.
inline constexpr uint16_t kScsiPassThroughDirectSize =
    static_cast<uint16_t>((offsetof(PassThroughRequest, Cdb) + 16 + alignof(void*) - 1) /
                          alignof(void*) * alignof(void*));

static_assert(offsetof(PassThroughRequest, DataTransferLength) == 12);
static_assert(offsetof(PassThroughRequest, TimeOutValue) == 16);
static_assert(sizeof(void*) != 4 || sizeof(PassThroughRequest) == 80);
static_assert(sizeof(void*) != 4 || offsetof(PassThroughRequest, SenseInfo) == 48);

// The block that carries a command: zero-filled (the driver reads all of it, padding included),
// then Length, PathId 0, TargetId 1, Lun 0, the command block and its length, SenseInfoLength 32
// and SenseInfoOffset at the sense area, the direction, the data buffer and its length, and the
// time-out. A command without a data phase is sent as data out of length 0 with no buffer.
PassThroughRequest MakePassThroughRequest(const ScsiCommand& command);

// How the command went: the call failed (with the error Windows gave for it), or the device
// answered with a status.
ScsiOutcome PassThroughOutcome(bool called, uint32_t lastError, const PassThroughRequest& request);

}  // namespace kq
