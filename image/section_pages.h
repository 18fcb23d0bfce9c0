#pragma once

#include <cstdint>
#include <optional>

#include "image/firmware_image.h"

namespace kq {

// The section's length as its page count in config declares it: (high byte × 65536) +
// (low byte × 256). 0 for a section number other than 1 or 2.
int32_t DeclaredSectionLength(const ConfigBlock& config, int section);

// Whether the configuration block declares the section (either page-count byte nonzero).
bool SectionDeclared(const ConfigBlock& config, int section);

// Computes the declared length and stores it in fw1Length or fw2Length; returns it.
int32_t RefreshSectionLength(FirmwareImage& image, int section);

// The page count the controller expects for a section of that many bytes: whole pages, rounded
// up to an even count. Nothing when the count does not fit the 16-bit field or the length is
// negative.
std::optional<uint16_t> PageCountForLength(int32_t length);

// Stores the exact length in the section's length field and the rounded page count in config
// (big-endian). Refuses (false, nothing changed) a section number other than 1 or 2 and a
// length whose page count would not fit in 16 bits.
bool SetSectionPages(FirmwareImage& image, int section, int32_t length);

}  // namespace kq
