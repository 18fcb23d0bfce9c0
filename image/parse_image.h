#pragma once

#include <cstdint>
#include <span>

#include "image/firmware_image.h"

namespace kq {

// Fills config, both sections with their lengths, and trailer of the image from an image byte
// array laid out as configuration block, FW1, FW2 and an optional trailer block.
//
// The array must hold the configuration block and every section that block declares; otherwise
// the image stays untouched and the result is false. A 256-byte array is a half configuration
// block: it replaces the first 256 bytes of config and must declare no section. A trailer is
// taken only when a whole 512-byte block follows the sections; anything shorter (nothing, or a
// fragment of 1 to 511 bytes) leaves a trailer of 0xFF. Nothing outside the array is read.
bool ParseImage(FirmwareImage& image, std::span<const uint8_t> bytes);

}  // namespace kq
