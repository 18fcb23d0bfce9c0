#include "procedures/storage_access.h"

#include "device/flash_operations.h"
#include "device/vendor_commands.h"

namespace kq {
namespace {

bool SectorAddressed(const DeviceRecord& reader) {
  return reader.accessMode == access_mode::kSectorStorage;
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
  const auto length = static_cast<uint32_t>(destination.size());
  if (SectorAddressed(reader)) {
    return ReadSectors(channel, reader, address, destination.data(), length) != 0;
  }
  return FlashReadRange(channel, reader, address, destination.data(), length) != 0;
}

bool WriteStorage(const CommandChannel& channel, const DeviceRecord& reader, uint32_t address,
                  std::span<const uint8_t> source) {
  const auto length = static_cast<uint32_t>(source.size());
  if (reader.chipType == 2) {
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
