#include "emulator/sector_storage.h"

#include <algorithm>

#include "emulator/split_mix64.h"

namespace kq {

namespace {

constexpr uint64_t kSectorBytes = 512;

// How many bytes from the start of a write of `length` bytes reach the storage before the power
// goes: whole sectors, then part of the next one, never the whole write.
uint64_t BytesBeforeTheCut(uint64_t length, uint64_t seed) {
  if (length == 0)
    return 0;
  SplitMix64 random(seed);
  const uint64_t sectors = (length + kSectorBytes - 1) / kSectorBytes;
  const uint64_t cutSector = random.Below(sectors);
  const uint64_t sectorStart = cutSector * kSectorBytes;
  const uint64_t sectorLength = std::min(kSectorBytes, length - sectorStart);
  return sectorStart + random.Below(sectorLength);
}

}  // namespace

SectorStorage::SectorStorage(uint32_t sizeBytes) : bytes_(sizeBytes, 0xFF) {}

bool SectorStorage::Holds(uint64_t offset, uint64_t length) const {
  return offset <= bytes_.size() && length <= bytes_.size() - offset;
}

void SectorStorage::Read(uint64_t offset, std::span<uint8_t> destination) const {
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), destination.size(),
              destination.begin());
}

void SectorStorage::Write(uint64_t offset, std::span<const uint8_t> source) {
  std::copy(source.begin(), source.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  if (changed_)
    changed_(offset, std::span(bytes_).subspan(offset, source.size()));
}

void SectorStorage::WriteCutShort(uint64_t offset, std::span<const uint8_t> source, uint64_t seed) {
  Write(offset, source.first(BytesBeforeTheCut(source.size(), seed)));
}

}  // namespace kq
