// The request block of the pass-through transport must be the platform's SCSI_PASS_THROUGH_DIRECT
// as it stands, in 32- and in 64-bit processes: the storage driver reads it by its own layout. The
// build compiles this file for both (the 32-bit compile is a check only).
#include <cstddef>

#include "platform/windows/win32_api.h"

#include <ntddscsi.h>

#include "platform/windows/scsi_pass_through_direct.h"

namespace kq {
namespace {

using Platform = SCSI_PASS_THROUGH_DIRECT;
using Ours = PassThroughRequest;

#define KQ_SAME_MEMBER(member)                                                  \
  static_assert(offsetof(Ours, member) == offsetof(Platform, member), #member); \
  static_assert(sizeof(Ours::member) == sizeof(Platform::member), #member)

KQ_SAME_MEMBER(Length);
KQ_SAME_MEMBER(ScsiStatus);
KQ_SAME_MEMBER(PathId);
KQ_SAME_MEMBER(TargetId);
KQ_SAME_MEMBER(Lun);
KQ_SAME_MEMBER(CdbLength);
KQ_SAME_MEMBER(SenseInfoLength);
KQ_SAME_MEMBER(DataIn);
KQ_SAME_MEMBER(DataTransferLength);
KQ_SAME_MEMBER(TimeOutValue);
KQ_SAME_MEMBER(DataBuffer);
KQ_SAME_MEMBER(SenseInfoOffset);
KQ_SAME_MEMBER(Cdb);

#undef KQ_SAME_MEMBER

static_assert(kScsiPassThroughDirectSize == sizeof(Platform));
// The sense area follows the platform structure and the filler, where SenseInfoOffset points.
static_assert(offsetof(Ours, SenseInfo) >= sizeof(Platform));
static_assert(offsetof(Ours, SenseInfo) == offsetof(Ours, Filler) + sizeof(Ours::Filler));
static_assert(kScsiIoctlDataIn == SCSI_IOCTL_DATA_IN);
static_assert(kScsiIoctlDataOut == SCSI_IOCTL_DATA_OUT);
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014);

#if defined(_WIN64)
static_assert(sizeof(Platform) == 56 && sizeof(Ours) == 88);
#else
static_assert(sizeof(Platform) == 44 && sizeof(Ours) == 80);
#endif

}  // namespace
}  // namespace kq
