#pragma once

#include <memory>
#include <string_view>

#include "ports/pass_through_request.h"

namespace kq {

// An opened disk device; closing happens when the object is destroyed.
class ScsiDevice {
 public:
  virtual ~ScsiDevice() = default;
  // Carries one request to the device and waits for it (at most request.TimeOutValue seconds).
  // Returns whether the platform call itself succeeded; ScsiStatus and the data buffer of the
  // request are updated in place.
  virtual bool Execute(PassThroughRequest& request) = 0;
};

// SCSI pass-through to a reader's disk, opened by its device-interface path.
class ScsiTransport {
 public:
  virtual ~ScsiTransport() = default;
  // Opens the disk for reading and writing; null when it cannot be opened.
  virtual std::unique_ptr<ScsiDevice> Open(std::u16string_view diskPath) = 0;
};

}  // namespace kq
