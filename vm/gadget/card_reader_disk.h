#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kq::gadget {

inline constexpr uint32_t kCardBlockSize = 512;

// Sense data a command leaves behind for the host's REQUEST SENSE.
struct SenseCode {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

inline constexpr SenseCode kNoSense{0x00, 0x00, 0x00};
inline constexpr SenseCode kMediumNotPresent{0x02, 0x3A, 0x00};
inline constexpr SenseCode kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr SenseCode kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr SenseCode kWriteProtected{0x07, 0x27, 0x00};

// The answer to one command: its SCSI status and, for a data-in command, how many bytes of the
// data buffer it filled.
struct DiskAnswer {
  uint8_t status = 0;
  uint32_t dataLength = 0;
};

// The disk side of the card reader: what the host's mass-storage, disk and generic SCSI drivers
// ask a card reader when it arrives and while it is attached. The slot holds a read-only card of
// zeros, or no card at all.
class CardReaderDisk {
 public:
  // cardBlocks 0: the slot is empty and every medium access reports "medium not present".
  CardReaderDisk(uint32_t cardBlocks, std::string vendor, std::string product);

  // Carries out a standard command; data is the host's data-in buffer (empty for commands
  // without data-in). A command the reader does not know gets CHECK CONDITION.
  DiskAnswer Execute(std::span<const uint8_t> cdb, std::span<uint8_t> data);

  // What a refused command leaves for REQUEST SENSE.
  void SetSense(SenseCode sense) { sense_ = sense; }
  SenseCode Sense() const { return sense_; }

 private:
  DiskAnswer Inquiry(std::span<const uint8_t> cdb, std::span<uint8_t> data);
  DiskAnswer RequestSense(std::span<const uint8_t> cdb, std::span<uint8_t> data);
  DiskAnswer ReadCapacity(std::span<uint8_t> data);
  DiskAnswer ModeSense(std::span<const uint8_t> cdb, std::span<uint8_t> data);
  DiskAnswer Read10(std::span<const uint8_t> cdb, std::span<uint8_t> data);
  DiskAnswer Good() const { return {0, 0}; }
  DiskAnswer Fail(SenseCode sense);
  DiskAnswer Reply(std::span<const uint8_t> bytes, uint32_t allocation, std::span<uint8_t> data);

  uint32_t cardBlocks_;
  std::string vendor_;
  std::string product_;
  SenseCode sense_ = kNoSense;
};

}  // namespace kq::gadget
