#pragma once

#include <cstdint>
#include <span>

#include "device/command_channel.h"
#include "device/device_record.h"

namespace kq {

// A failing read or write is tried again at once, up to this many attempts in all.
inline constexpr int kStorageAttempts = 10;

// Reads the firmware storage of a reader: sector commands for sector-addressed storage, the
// flash read procedure otherwise (which refuses a reader without an identified flash). One
// try; true on success.
bool ReadStorage(const CommandChannel& channel, const DeviceRecord& reader, uint32_t address,
                 std::span<uint8_t> destination);
bool WriteStorage(const CommandChannel& channel, const DeviceRecord& reader, uint32_t address,
                  std::span<const uint8_t> source);

// The same with the procedures' retry rule: up to kStorageAttempts tries, no pause between them.
bool ReadStorageWithRetries(const CommandChannel& channel, const DeviceRecord& reader,
                            uint32_t address, std::span<uint8_t> destination);
bool WriteStorageWithRetries(const CommandChannel& channel, const DeviceRecord& reader,
                             uint32_t address, std::span<const uint8_t> source);

}  // namespace kq
