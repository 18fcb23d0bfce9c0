#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "ports/scsi_command.h"

namespace kq {

// Why a command, or the opening of a disk for one, came to nothing.
enum class ScsiFailure : uint8_t {
  kNone,      // the device answered: its status tells how the command went
  kNoAccess,  // the user lacks the rights to the disk or to sending it such a command
  kGone,      // the disk is not there (any more)
  kTimeout,   // the device did not answer in time
  kIoError,   // the platform or the bus failed the command
  kRefused,   // the platform refused the command as malformed; it was not sent
  kBusy,      // another program has the disk for itself
};

// How a command went: the device's SCSI status when it answered, else why not, with the
// platform's own code for it (an errno, a Windows error, a host status) for people who look
// closer.
struct ScsiOutcome {
  ScsiFailure failure = ScsiFailure::kNone;
  uint8_t scsiStatus = 0;
  int32_t nativeCode = 0;

  bool answered() const { return failure == ScsiFailure::kNone; }
  static ScsiOutcome Answered(uint8_t status) { return {ScsiFailure::kNone, status, 0}; }
  static ScsiOutcome Failed(ScsiFailure failure, int32_t nativeCode = 0) {
    return {failure, 0, nativeCode};
  }
};

// An opened disk device; closing happens when the object is destroyed.
class ScsiDevice {
 public:
  virtual ~ScsiDevice() = default;
  // Carries one command to the device and waits for it, at most its time-out.
  virtual ScsiOutcome Execute(const ScsiCommand& command) = 0;
};

// A disk opened for commands, or why it could not be.
struct OpenedDisk {
  std::unique_ptr<ScsiDevice> device;
  ScsiOutcome failure;  // kNone when the device is there
};

// A reader's disk held for this process alone, for as long as the object lives.
class DiskClaim {
 public:
  virtual ~DiskClaim() = default;
};

// Why a disk could not be claimed.
struct ClaimRefusal {
  // Another program holds the disk (else the claim failed otherwise: see `outcome`).
  bool busy = false;
  // That program's process id, where the platform can tell; 0 when it cannot.
  int64_t holderPid = 0;
  ScsiOutcome outcome;
};

// SCSI pass-through to a reader's disk, opened by its device path.
class ScsiTransport {
 public:
  virtual ~ScsiTransport() = default;
  // Opens the disk for reading and writing. A disk another program has claimed fails with
  // kBusy; one this process has claimed opens as usual.
  virtual OpenedDisk Open(std::u16string_view diskPath) = 0;
  // Claims the disk for this process: no other program, of any user, opens it until the claim
  // ends, while this process's commands still reach it. Null, with the reason in `refusal`, when
  // it cannot be had. A platform without such a facility gives a claim that holds nothing (the
  // tool's own locks still keep its programs apart).
  virtual std::unique_ptr<DiskClaim> Claim(std::u16string_view /*diskPath*/,
                                           ClaimRefusal& /*refusal*/) {
    return std::make_unique<DiskClaim>();
  }
};

// The words for a failure, for messages: "no access", "gone", ...
const char* ScsiFailureName(ScsiFailure failure);

}  // namespace kq
