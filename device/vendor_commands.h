#pragma once

#include <array>
#include <cstdint>

#include "device/command_channel.h"
#include "device/device_record.h"

namespace kq {

inline constexpr uint8_t kOpIdentifyController = 0xD0;
inline constexpr uint8_t kOpResetController = 0xE2;
inline constexpr uint8_t kOpReadSectors = 0xE5;
inline constexpr uint8_t kOpWriteSectors = 0xE6;
inline constexpr uint8_t kOpSpiCommandOut = 0xE7;
inline constexpr uint8_t kOpSpiCommandIn = 0xE8;

// The four bytes that the controller expects at bytes 1-4 of the restart command; the same for
// every device. A restart block without them is refused, so a stray 0xE2 cannot reboot a reader.
inline constexpr std::array<uint8_t, 4> kResetGuardPattern = {0x52, 0x53, 0x54, 0x43};

// The chip vendor's USB vendor ID, sent at bytes 6-7 of four of the commands.
inline constexpr uint8_t kVendorIdHigh = 0xE6;
inline constexpr uint8_t kVendorIdLow = 0x1D;

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kSectorPieceLength = 32768;

// The 20-byte answer of IdentifyController; byte 11 is the controller type.
struct IdentifyReply {
  std::array<uint8_t, 20> bytes;
  uint8_t chipType() const { return bytes[11]; }
};

// Each returns 1 on success and 0 on failure. IdentifyController, ResetController, ReadSectors
// and WriteSectors take the record's commandMutex themselves; SpiCommandOut and SpiCommandIn
// are sent only by a holder of it.
int IdentifyController(const CommandChannel& channel, DeviceRecord record, IdentifyReply* reply);
int ResetController(const CommandChannel& channel, DeviceRecord record);
int ReadSectors(const CommandChannel& channel, DeviceRecord record, uint64_t address,
                uint8_t* buffer, uint32_t length);
int WriteSectors(const CommandChannel& channel, DeviceRecord record, uint64_t address,
                 const uint8_t* buffer, uint32_t length);
int SpiCommandOut(const CommandChannel& channel, DeviceRecord record, const uint8_t* commandBytes,
                  uint8_t commandCount, const uint8_t* data, uint32_t dataLength);
int SpiCommandIn(const CommandChannel& channel, DeviceRecord record, const uint8_t* commandBytes,
                 uint8_t commandCount, uint8_t* destination, uint32_t count);

}  // namespace kq
