#pragma once

#include <cstdint>
#include <span>

#include "image/firmware_image.h"

namespace kq {

// Replaces fw1Data with a copy of the bytes read from a reader. Leaves fw1Length and the page
// counts alone: the caller keeps them consistent. No bytes: false, nothing changed.
bool StoreFw1Data(FirmwareImage& image, std::span<const uint8_t> bytes);

// The same for fw2Data.
bool StoreFw2Data(FirmwareImage& image, std::span<const uint8_t> bytes);

}  // namespace kq
