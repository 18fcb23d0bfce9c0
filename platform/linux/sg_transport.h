#pragma once

#include <scsi/sg.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/scsi_transport.h"

namespace kq {

// Results of the sg driver that still mean the command reached the device and came back with a
// status: the host adapter reports no error, and the driver at most that it fetched sense data.
inline constexpr uint16_t kSgHostOk = 0x00;
inline constexpr uint16_t kSgDriverOk = 0x00;
inline constexpr uint16_t kSgDriverSense = 0x08;
inline constexpr uint16_t kSgDriverStatusMask = 0x0F;  // the upper bits only suggest retries

// The sg header that carries `request`: command block, direction, data buffer, sense area (at
// most the request's 32 bytes) and the time-out in milliseconds. The header points into the
// request, which must outlive it. Nothing when the request cannot be carried as it stands (a
// command block longer than 16 or empty, an unknown direction, a data length without a
// buffer).
std::optional<sg_io_hdr_t> MakeSgIoHeader(PassThroughRequest& request);

// Copies the SCSI status byte of a completed SG_IO call into the request and reports whether the
// call itself succeeded. A CHECK CONDITION is a successful call with ScsiStatus 2; a host or
// driver error (time-out, lost device, reset) is a failed call.
bool ApplySgIoResult(const sg_io_hdr_t& header, PassThroughRequest& request);

// Whether an errno value means that the user lacks the rights for the device: the node's mode
// refused the open, or the kernel refused vendor commands to a process without CAP_SYS_RAWIO.
bool IsPermissionError(int error);

enum class SgIoStep { kOpen, kCommand };

// A failed open or SG_IO call, kept so that a front end can tell the user why no reader
// answered.
struct SgIoFailure {
  SgIoStep step;
  int error;         // errno
  std::string path;  // the device node, UTF-8
};

class SgIoFailureLog;

// SCSI pass-through on Linux: SG_IO on the reader's generic SCSI node (/dev/sgN) or its block
// node (/dev/sdX).
class SgIoTransport final : public ScsiTransport {
 public:
  SgIoTransport();
  ~SgIoTransport() override;

  // Opens the node for reading and writing; null when it cannot be opened.
  std::unique_ptr<ScsiDevice> Open(std::u16string_view diskPath) override;

  // The most recent failure of an Open or an Execute of this transport's devices, from any
  // thread.
  std::optional<SgIoFailure> LastFailure() const;
  // The most recent failure for lack of rights (IsPermissionError); a later failure of another
  // kind does not hide it.
  std::optional<SgIoFailure> LastPermissionFailure() const;

 private:
  std::shared_ptr<SgIoFailureLog> failures_;
};

}  // namespace kq
