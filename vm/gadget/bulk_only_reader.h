#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator/reader_controller.h"
#include "vm/gadget/bulk_only_transport.h"
#include "vm/gadget/busy_poll_pause.h"
#include "vm/gadget/card_reader_disk.h"
#include "vm/gadget/flash_procedure_monitor.h"

namespace kq::gadget {

// What the reader sends back for one command block wrapper.
struct CommandReply {
  // Data-in commands: exactly the bytes the host asked for (an answer that is shorter is padded
  // with zeros and the difference reported as residue).
  std::vector<uint8_t> dataIn;
  // Nothing when the reader stays silent: no data, no status.
  std::optional<std::array<uint8_t, kCswLength>> status;
  // The controller restarted: once the status is sent the reader leaves the bus and returns.
  bool restart = false;
};

// The card reader behind the Bulk-Only Transport: vendor-specific commands (opcodes 0xC0 and
// up: identify 0xD0, restart 0xE2, sector and SPI transfers 0xE5-0xE8) go to the emulated
// controller, everything else to the disk side. Not thread-safe: one command at a time, as the
// transport delivers them.
class BulkOnlyReader {
 public:
  BulkOnlyReader(ReaderController& controller, CardReaderDisk& disk);

  // dataOut: the data phase the host sent (data-out commands). realNowMs: when the wrapper
  // arrived, on any steady real-time clock.
  CommandReply Execute(const CommandBlockWrapper& wrapper, std::span<const uint8_t> dataOut,
                       double realNowMs);
  uint64_t VendorCommands() const { return vendorCommands_; }
  const FlashProcedureMonitor& Monitor() const { return monitor_; }

  static bool IsVendorOpcode(uint8_t opcode) { return opcode >= 0xC0; }

 private:
  CommandReply ExecuteVendor(const CommandBlockWrapper& wrapper, std::span<const uint8_t> dataOut,
                             double realNowMs);
  CommandReply ExecuteStandard(const CommandBlockWrapper& wrapper);
  bool IsBusyStatusRead(std::span<const uint8_t> cdb, std::span<const uint8_t> dataIn,
                        std::optional<uint8_t> status) const;

  ReaderController& controller_;
  CardReaderDisk& disk_;
  FlashProcedureMonitor monitor_;
  BusyPollPause pause_;
  uint64_t vendorCommands_ = 0;
};

}  // namespace kq::gadget
