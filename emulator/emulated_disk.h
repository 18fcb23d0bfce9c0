#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "emulator/reader_controller.h"
#include "ports/scsi_transport.h"

namespace kq {

// Runs after every command that reached a reader (answered, refused or left unanswered), on the
// thread that sent it, once the command lock is released: it may block without holding up the
// commands of other threads.
using CommandDone = std::function<void(ReaderController& reader)>;

// An open disk of an emulated reader: hands one command to the reader's controller. A command
// that the platform itself would refuse (no command block or one beyond 16 bytes, a data phase
// without data) or that takes another time-out than the command set's fails without reaching
// the reader.
class EmulatedDisk : public ScsiDevice {
 public:
  // commandDone may be empty.
  EmulatedDisk(ReaderController& reader, std::mutex& commandLock, const CommandDone& commandDone);
  ScsiOutcome Execute(const ScsiCommand& command) override;

 private:
  ReaderController& reader_;
  std::mutex& commandLock_;
  const CommandDone& commandDone_;
  const uint64_t generation_;
};

}  // namespace kq
