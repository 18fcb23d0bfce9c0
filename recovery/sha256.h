#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kq {

// SHA-256 (FIPS 180-4), fed in pieces: what a backup's checksum is made of.
class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  std::size_t pendingLength_ = 0;
  uint64_t totalLength_ = 0;
};

// The digest of the bytes as 64 lowercase hex digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);
std::string HexOf(const std::array<uint8_t, 32>& digest);

}  // namespace kq
