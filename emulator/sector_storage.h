#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kq {

inline constexpr uint32_t kDefaultSectorStorageBytes = 128 * 1024;

// The firmware storage of a chip-type-2 controller: plain bytes addressed in 512-byte sectors,
// written without erasing. Blank storage reads 0xFF.
class SectorStorage {
 public:
  explicit SectorStorage(uint32_t sizeBytes = kDefaultSectorStorageBytes);

  uint64_t SizeBytes() const { return bytes_.size(); }
  // Whether [offset, offset + length) lies inside the storage.
  bool Holds(uint64_t offset, uint64_t length) const;
  // Both require Holds(offset, length).
  void Read(uint64_t offset, std::span<uint8_t> destination) const;
  void Write(uint64_t offset, std::span<const uint8_t> source);
  // A write whose power goes before it ends: of the 512-byte sectors it carries, the first k are
  // written, sector k only for the first bytes, the rest keep their old bytes; k and the bytes
  // as the seed decides (the same seed and write give the same bytes). The written part goes to
  // the change listener.
  void WriteCutShort(uint64_t offset, std::span<const uint8_t> source, uint64_t seed);

  // Called after every Write with the range it changed.
  using ChangeListener = std::function<void(uint64_t offset, std::span<const uint8_t> bytes)>;
  void SetChangeListener(ChangeListener listener) { changed_ = std::move(listener); }

  std::span<const uint8_t> Contents() const { return bytes_; }
  std::span<uint8_t> MutableContents() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  ChangeListener changed_;
};

}  // namespace kq
