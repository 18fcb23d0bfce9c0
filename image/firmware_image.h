#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kq {

inline constexpr std::size_t kBlockSize = 512;
inline constexpr uint32_t kFlashPageSize = 256;
inline constexpr uint16_t kConfigSignature = 0xE61D;

using ConfigBlock = std::array<uint8_t, kBlockSize>;
using TrailerBlock = std::array<uint8_t, kBlockSize>;

// One firmware image in memory. The page counts in config are the authority for the section
// lengths; fw1Length and fw2Length are caches refreshed by every user. An empty section buffer
// stands for "no buffer".
struct FirmwareImage {
  TrailerBlock trailer{};
  ConfigBlock config{};
  std::vector<uint8_t> fw1Data;
  std::vector<uint8_t> fw2Data;
  int32_t fw1Length = 0;
  int32_t fw2Length = 0;
};

}  // namespace kq
