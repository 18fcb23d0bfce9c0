#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "ports/scsi_transport.h"

namespace kq {

// SCSI pass-through to a disk: the disk is opened for reading and writing by its interface path,
// and each request goes to the storage driver with IOCTL_SCSI_PASS_THROUGH_DIRECT, the request
// block serving as input and output.
class PassThroughTransport final : public ScsiTransport {
 public:
  std::unique_ptr<ScsiDevice> Open(std::u16string_view diskPath) override;

  // Whether a disk could not be opened for lack of rights (the program does not run as an
  // administrator).
  bool AccessDenied() const { return accessDenied_.load(); }

 private:
  std::atomic<bool> accessDenied_{false};
};

}  // namespace kq
