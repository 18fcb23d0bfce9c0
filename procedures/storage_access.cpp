#include "procedures/storage_access.h"

#include "device/flash_operations.h"
#include "device/vendor_commands.h"

#include <algorithm>
#include <vector>

namespace kq {
namespace {

// Sector commands address whole sectors: a range that starts inside one is read from that
// sector's start, and its bytes are taken at their true offsets.
bool ReadSectorRange(const CommandChannel& channel, const DeviceRecord& reader, uint32_t address,
                     std::span<uint8_t> destination) {
  const uint32_t offset = address % kSectorSize;
  const auto length = static_cast<uint32_t>(destination.size());
  if (offset == 0)
    return ReadSectors(channel, reader, address, destination.data(), length) != 0;
  std::vector<uint8_t> enclosing(offset + destination.size(), 0xFF);
  if (!ReadSectors(channel, reader, address - offset, enclosing.data(),
                   static_cast<uint32_t>(enclosing.size()))) {
    return false;
  }
  std::copy(enclosing.begin() + offset, enclosing.end(), destination.begin());
  return true;
}

template <typename Attempt>
bool Retried(Attempt attempt) {
  for (int i = 0; i < kStorageAttempts; ++i) {
    if (attempt())
      return true;
  }
  return false;
}

}  // namespace

bool ReadStorage(const CommandChannel& channel, const DeviceRecord& reader, uint32_t address,
                 std::span<uint8_t> destination) {
  if (reader.storage == FirmwareStorage::kSectors)
    return ReadSectorRange(channel, reader, address, destination);
  const auto length = static_cast<uint32_t>(destination.size());
  return FlashReadRange(channel, reader, address, destination.data(), length) != 0;
}

bool WriteStorage(const CommandChannel& channel, const DeviceRecord& reader, uint32_t address,
                  std::span<const uint8_t> source) {
  const auto length = static_cast<uint32_t>(source.size());
  if (reader.storage == FirmwareStorage::kSectors) {
    return WriteSectors(channel, reader, address, source.data(), length) != 0;
  }
  return FlashProgramRange(channel, reader, address, source.data(), length) != 0;
}

bool ReadStorageWithRetries(const CommandChannel& channel, const DeviceRecord& reader,
                            uint32_t address, std::span<uint8_t> destination) {
  return Retried([&] { return ReadStorage(channel, reader, address, destination); });
}

bool WriteStorageWithRetries(const CommandChannel& channel, const DeviceRecord& reader,
                             uint32_t address, std::span<const uint8_t> source) {
  return Retried([&] { return WriteStorage(channel, reader, address, source); });
}

}  // namespace kq
