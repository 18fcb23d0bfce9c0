#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/firmware_image.h"

namespace kq {

// What a reader's storage holds from address 0, as the check reads it: the configuration
// block, the sections that block declares (from `sections`), and the trailer. `dump` writes
// these bytes, and a backup keeps them.
std::vector<uint8_t> StoredImageBytes(const ConfigBlock& config, const FirmwareImage& sections,
                                      const TrailerBlock& trailer);

// Why the bytes cannot be written back to a reader as they stand, or empty when they can: they
// must start with a signed configuration block and be exactly that block, the sections it
// declares and a trailer, as StoredImageBytes makes them.
std::string StoredImageProblem(std::span<const uint8_t> bytes);

}  // namespace kq
