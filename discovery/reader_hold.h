#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "discovery/enumerate_devices.h"
#include "discovery/reader_use_lock.h"
#include "ports/scsi_transport.h"

namespace kq {

// What a check or an update holds of the reader it works on, for as long as it works on it: the
// tool's use lock, which keeps the tool's own programs and threads apart, and the claim of the
// reader's disk, which keeps every other program out, whoever runs it (the kernel's exclusive
// open where the platform has one). A host that checks, asks and updates holds one across all
// three, so that nothing can come between.
class ReaderHold {
 public:
  // Waits for the use lock as a procedure does; the disk's claim is tried again for as long
  // (another program may have the disk open for a moment to identify it).
  ReaderHold(const DiscoveryPorts& ports, const DeviceRecord& reader);
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;

  bool held() const { return lock_.acquired() && claim_ != nullptr; }
  // Another procedure or program has the reader.
  bool busy() const { return lock_.heldElsewhere() || refusal_.busy; }
  // The program that has the reader's disk, where the platform can tell; 0 when it cannot.
  int64_t holderPid() const { return refusal_.holderPid; }
  // The reader it holds, by its USB node.
  const std::u16string& usbInstanceId() const { return usbInstanceId_; }

 private:
  std::u16string usbInstanceId_;
  ReaderUseLock lock_;
  std::unique_ptr<DiskClaim> claim_;
  ClaimRefusal refusal_;
};

}  // namespace kq
