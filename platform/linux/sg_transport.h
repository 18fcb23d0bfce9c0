#pragma once

#include <scsi/sg.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ports/scsi_transport.h"

namespace kq {

// Results of the sg driver that still mean the command reached the device and came back with a
// status: the host adapter reports no error, and the driver at most that it fetched sense data.
inline constexpr uint16_t kSgHostOk = 0x00;
inline constexpr uint16_t kSgDriverOk = 0x00;
inline constexpr uint16_t kSgDriverSense = 0x08;
inline constexpr uint16_t kSgDriverStatusMask = 0x0F;  // the upper bits only suggest retries
// Host adapter results that say why a command did not come back.
inline constexpr uint16_t kSgHostNoConnect = 0x01;
inline constexpr uint16_t kSgHostTimeOut = 0x03;
inline constexpr uint16_t kSgHostBadTarget = 0x04;

// Room for the sense data the device may send back; the tool never reads it.
inline constexpr std::size_t kSenseBytes = 32;

// The sg header that carries `command`: command block, direction, data, sense area and the
// time-out in milliseconds. The header points into the command and into `sense`, which must
// outlive it. Nothing when the command cannot be carried as it stands (a command block longer
// than 16 or empty, a data phase without data).
std::optional<sg_io_hdr_t> MakeSgIoHeader(const ScsiCommand& command, std::span<uint8_t> sense);

// How a command went whose SG_IO call itself succeeded: a status from the device (CHECK
// CONDITION included), or a host or driver error (time-out, lost device, reset), which is no
// answer.
ScsiOutcome SgIoOutcome(const sg_io_hdr_t& header);

// What an errno of a failed open or SG_IO call means for the user: no rights (the node's mode,
// or the kernel refusing a vendor command to a process without the capability for it), the
// device gone, or another failure.
ScsiFailure FailureOfErrno(int error);

// SCSI pass-through on Linux: SG_IO on the reader's generic SCSI node (/dev/sgN) or its block
// node (/dev/sdX).
//
// A claim is the sg driver's exclusive open (O_EXCL) of the generic node: while this process
// holds it, every other open of the node fails with EBUSY, whoever the user, and this process's
// own commands go through the claimed descriptor. A block node is never opened exclusively (for
// a disk that would mean "not mounted"): its claim holds nothing.
class SgIoTransport final : public ScsiTransport {
 public:
  // Opens the node for reading and writing.
  OpenedDisk Open(std::u16string_view diskPath) override;
  std::unique_ptr<DiskClaim> Claim(std::u16string_view diskPath, ClaimRefusal& refusal) override;
};

// Whether the path names a generic SCSI node ("/dev/sg3").
bool IsGenericScsiNode(std::string_view path);

}  // namespace kq
