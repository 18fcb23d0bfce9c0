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

// The two code sections, numbered as the controller's layout orders them.
inline constexpr int kSectionFw1 = 1;
inline constexpr int kSectionFw2 = 2;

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

// The default contents: the built-in configuration block, a trailer of 0xFF, no sections.
void InitFirmwareImage(FirmwareImage& image);

// Drops both section buffers (their memory included).
void ReleaseSections(FirmwareImage& image);

// Whether bytes 0-1 of the block hold the chip vendor's signature (little-endian).
bool HasConfigSignature(const ConfigBlock& config);

}  // namespace kq
