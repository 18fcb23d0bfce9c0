#pragma once

#include <cstddef>
#include <cstdint>

#include "image/firmware_image.h"

namespace kq {

// Where the trailer keeps the checksum of its configuration block (big-endian).
inline constexpr std::size_t kConfigChecksumOffset = 2;

// The 16-bit wrapping sum of the 512 configuration bytes, each taken as unsigned.
uint16_t ConfigChecksum(const ConfigBlock& config);

// Whether the trailer carries the checksum of this configuration block: the trailer confirms
// the block it was written with.
bool TrailerConfirms(const ConfigBlock& config, const TrailerBlock& trailer);

// Puts the checksum of the image's configuration block into its trailer, high byte first.
bool StoreConfigChecksum(FirmwareImage& image);

}  // namespace kq
