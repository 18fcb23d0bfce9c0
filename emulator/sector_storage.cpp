#include "emulator/sector_storage.h"

#include <algorithm>

namespace kq {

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

}  // namespace kq
