#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "device/flash_part.h"
#include "emulator/reader_controller.h"
#include "ports/clock.h"
#include "ports/scsi_command.h"

namespace kq::test {

using Bytes = std::vector<uint8_t>;

// Real time as the test moves it: a sleep passes at once and is recorded.
class ManualClock final : public Clock {
 public:
  void SleepMs(uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    nowMs += milliseconds;
  }
  double NowMs() const override { return nowMs; }

  double nowMs = 0;
  std::vector<uint32_t> sleeps;
};

// Command blocks built by hand, byte by byte, as the controller expects them.
inline Bytes IdentifyCdb() {
  return {0xD0, 0, 0, 0, 'M', 'P', 0xE6, 0x1D, 0, 0, 0, 0, 0, 0, 0, 0};
}
inline Bytes RestartCdb() {
  return {0xE2, 0x52, 0x53, 0x54, 0x43, 0xE2, 0xE6, 0x1D};
}
inline Bytes SectorCdb(uint8_t opcode, uint32_t sector, uint16_t count) {
  return {opcode,
          0,
          static_cast<uint8_t>(sector >> 24),
          static_cast<uint8_t>(sector >> 16),
          static_cast<uint8_t>(sector >> 8),
          static_cast<uint8_t>(sector),
          0,
          static_cast<uint8_t>(count >> 8),
          static_cast<uint8_t>(count)};
}
inline Bytes SpiCdb(uint8_t opcode, std::initializer_list<uint8_t> spiBytes, uint16_t dataLength) {
  Bytes cdb(16, 0);
  cdb[0] = opcode;
  cdb[1] = static_cast<uint8_t>(spiBytes.size());
  cdb[4] = static_cast<uint8_t>(dataLength >> 8);
  cdb[5] = static_cast<uint8_t>(dataLength);
  cdb[6] = 0xE6;
  cdb[7] = 0x1D;
  std::size_t at = 8;
  for (uint8_t b : spiBytes)
    cdb[at++] = b;
  return cdb;
}

// One command straight to a controller; the status, or -1 when it did not answer.
inline int Send(ReaderController& reader, const Bytes& cdb, DataDirection direction, Bytes& data) {
  ScsiCommand command;
  command.cdb = cdb;
  command.direction = direction;
  command.data = data;
  const auto status = reader.Execute(command);
  return status ? *status : -1;
}
inline int Send(ReaderController& reader, const Bytes& cdb) {
  Bytes none;
  return Send(reader, cdb, DataDirection::kNone, none);
}
inline int SpiOut(ReaderController& reader, std::initializer_list<uint8_t> spiBytes,
                  Bytes data = {}) {
  return Send(reader, SpiCdb(0xE7, spiBytes, static_cast<uint16_t>(data.size())),
              data.empty() ? DataDirection::kNone : DataDirection::kOut, data);
}
inline int SpiIn(ReaderController& reader, std::initializer_list<uint8_t> spiBytes, Bytes& data) {
  return Send(reader, SpiCdb(0xE8, spiBytes, static_cast<uint16_t>(data.size())),
              DataDirection::kIn, data);
}

// A part row built for the test: the common opcodes, the given page size and protection.
struct TestPartOptions {
  uint32_t pageSize = 256;
  uint32_t protectValue = 0x1C;
  uint8_t chipErase = 0xC7;
  uint32_t chipEraseWaitMs = 1000;
  uint8_t writeStatus = 0x01;
  uint32_t writeStatusLength = 2;
  bool enableWriteStatus = false;
};
inline FlashPartEntry TestPart(const TestPartOptions& options = {}) {
  FlashPartEntry part{};
  part.pageSize = options.pageSize;
  part.commands[kSlotWriteEnable] = {0x06, 1, 0, 0};
  part.commands[kSlotWriteDisable] = {0x04, 1, 0, 0};
  part.commands[kSlotReadStatus] = {0x05, 1, 1, 0};
  part.commands[kSlotWriteStatus] = {options.writeStatus, options.writeStatusLength, 0, 10};
  part.commands[kSlotRead] = {0x03, 4, 0, 1};
  part.commands[kSlotPageProgram] = {0x02, 4, 0, 1};
  part.commands[kSlotReadId] = {0x9F, 1, 3, 0};
  part.commands[kSlotChipErase] = {options.chipErase, 1, 0, options.chipEraseWaitMs};
  if (options.enableWriteStatus)
    part.commands[kSlotEnableWriteStatus] = {0x50, 1, 0, 0};
  part.commands[kSlotProtection] = {0, 0, options.protectValue, 0};
  return part;
}

}  // namespace kq::test
