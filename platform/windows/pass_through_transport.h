#pragma once

#include <string_view>

#include "ports/scsi_transport.h"

namespace kq {

// SCSI pass-through to a disk: the disk is opened for reading and writing by its interface path,
// and each command goes to the storage driver with IOCTL_SCSI_PASS_THROUGH_DIRECT in a
// SCSI_PASS_THROUGH_DIRECT block, which serves as input and output.
class PassThroughTransport final : public ScsiTransport {
 public:
  OpenedDisk Open(std::u16string_view diskPath) override;
};

}  // namespace kq
