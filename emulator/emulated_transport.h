#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/command_trace.h"
#include "emulator/emulated_disk.h"
#include "emulator/reader_controller.h"
#include "emulator/virtual_clock.h"
#include "ports/scsi_transport.h"

namespace kq {

// SCSI pass-through to emulated readers, each registered under its disk path (compared without
// regard to ASCII case, as Windows does). One command runs at a time over all readers, so the
// shared trace holds the true order of arrival even when several threads send at once.
//
// A disk opens only while its reader has power, and not while another program has claimed it
// (the claim hooks of a reader whose storage is a persist file shared between programs). A handle
// outlives the device it was opened for when the reader restarts or loses power: commands on it
// then fail. A command the reader does not answer fails after the request's time-out has passed on
// the reader's clock.
class EmulatedTransport : public ScsiTransport {
 public:
  explicit EmulatedTransport(VirtualClock& clock);

  // The reader's index (its position in the trace) is its registration order.
  ReaderController& AddReader(std::u16string diskPath, std::unique_ptr<ReaderController> reader);
  OpenedDisk Open(std::u16string_view diskPath) override;
  // A reader without claim hooks is claimed at once (the readers of one emulated computer belong
  // to one program).
  std::unique_ptr<DiskClaim> Claim(std::u16string_view diskPath, ClaimRefusal& refusal) override;

  // How the reader's disk is claimed against other programs, and whether another one has it.
  struct ClaimHooks {
    std::function<std::unique_ptr<DiskClaim>(ClaimRefusal&)> claim;
    std::function<bool()> heldElsewhere;
  };
  void SetClaimHooks(std::size_t index, ClaimHooks hooks);
  // Set before the first disk opens.
  void SetCommandDone(CommandDone commandDone) { commandDone_ = std::move(commandDone); }

  std::size_t ReaderCount() const;
  ReaderController& Reader(std::size_t index);
  std::u16string DiskPath(std::size_t index) const;
  ReaderController* FindReader(std::u16string_view diskPath);
  CommandTrace& Trace() { return trace_; }
  VirtualClock& Clock() { return clock_; }

 private:
  struct Registered {
    std::u16string diskPath;
    std::unique_ptr<ReaderController> reader;
    std::shared_ptr<ClaimHooks> hooks;
    std::shared_ptr<int> claimsHere = std::make_shared<int>(0);
  };
  Registered* Find(std::u16string_view diskPath);

  VirtualClock& clock_;
  CommandTrace trace_;
  std::mutex commandLock_;
  mutable std::mutex registryLock_;
  std::vector<Registered> readers_;
  CommandDone commandDone_;
};

}  // namespace kq
