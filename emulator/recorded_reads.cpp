#include "emulator/recorded_reads.h"

#include "device/flash_part.h"
#include "device/vendor_commands.h"
#include "emulator/identify_reply.h"

namespace kq {

namespace {

constexpr std::size_t kChipTypeByte = 11;
constexpr std::size_t kSectorBytes = 512;
constexpr uint8_t kSpiFlashChip = 1;
constexpr uint8_t kSectorStorageChip = 2;

// SPI command blocks carry the number of SPI bytes at 1 and the SPI bytes from 8 on.
constexpr std::size_t kSpiByteCount = 1;
constexpr std::size_t kSpiBytes = 8;
constexpr std::size_t kAddressedSpiBytes = 4;  // opcode and a 24-bit address

std::optional<uint64_t> SpiReadAddress(const RecordedCommand& command, uint8_t readOpcode) {
  const auto& cdb = command.cdb;
  if (cdb.size() < kSpiBytes + kAddressedSpiBytes || cdb[0] != kOpSpiCommandIn ||
      cdb[kSpiByteCount] < kAddressedSpiBytes || cdb[kSpiBytes] != readOpcode) {
    return std::nullopt;
  }
  return uint64_t{cdb[kSpiBytes + 1]} << 16 | uint64_t{cdb[kSpiBytes + 2]} << 8 |
         cdb[kSpiBytes + 3];
}

// Sector commands carry the sector number, most significant byte first, at 2 to 5.
std::optional<uint64_t> SectorReadAddress(const RecordedCommand& command) {
  const auto& cdb = command.cdb;
  if (cdb.size() < 6 || cdb[0] != kOpReadSectors)
    return std::nullopt;
  const uint64_t sector =
      uint64_t{cdb[2]} << 24 | uint64_t{cdb[3]} << 16 | uint64_t{cdb[4]} << 8 | cdb[5];
  return sector * kSectorBytes;
}

}  // namespace

uint8_t RecordedChipType(const BugReport& report) {
  for (auto command = report.commands.rbegin(); command != report.commands.rend(); ++command) {
    if (!command->cdb.empty() && command->cdb[0] == kOpIdentifyController && command->Succeeded() &&
        command->data.size() == IdentifyBytes().size()) {
      return command->data[kChipTypeByte];
    }
  }
  const auto& chipType = report.reader.find("chipType");
  return chipType != report.reader.end() && chipType->is_number_unsigned()
             ? chipType->get<uint8_t>()
             : 0;
}

StorageReading RecordedStorageReading(const BugReport& report) {
  StorageReading reading{RecordedChipType(report), 0};
  const auto flashId = report.reader.find("flashId");
  const bool identified = flashId != report.reader.end() && flashId->is_number_unsigned() &&
                          flashId->get<uint64_t>() < kFlashPartCount;
  const FlashPartEntry& part = FlashPartTable[identified ? flashId->get<std::size_t>() : 0];
  reading.spiReadOpcode = static_cast<uint8_t>(part[kSlotRead].opcode);
  return reading;
}

std::vector<RecordedRead> StorageReads(std::span<const RecordedCommand> commands,
                                       const StorageReading& reading) {
  std::vector<RecordedRead> reads;
  for (std::size_t index = 0; index < commands.size(); ++index) {
    const RecordedCommand& command = commands[index];
    if (!command.Succeeded() || command.direction != DataDirection::kIn || command.data.empty())
      continue;
    std::optional<uint64_t> address;
    if (reading.chipType == kSpiFlashChip)
      address = SpiReadAddress(command, reading.spiReadOpcode);
    else if (reading.chipType == kSectorStorageChip)
      address = SectorReadAddress(command);
    if (address)
      reads.push_back({index, *address});
  }
  return reads;
}

std::vector<std::vector<RecordedRead>> ContiguousRuns(std::span<const RecordedCommand> commands,
                                                      const std::vector<RecordedRead>& reads) {
  std::vector<std::vector<RecordedRead>> runs;
  uint64_t end = 0;
  for (const RecordedRead& read : reads) {
    if (runs.empty() || read.address != end)
      runs.emplace_back();
    runs.back().push_back(read);
    end = read.address + commands[read.command].data.size();
  }
  return runs;
}

}  // namespace kq
