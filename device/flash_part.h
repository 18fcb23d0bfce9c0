#pragma once

#include <array>
#include <cstddef>

#include "device/flash_part_entry.h"
#include "device/flash_part_rows.h"

namespace kq {

// How many flash parts the tool supports: as many as there are rows. Every limit on a flashId or
// a row number is built from this, never written out.
inline constexpr std::size_t kFlashPartCount = kFlashPartRows.size();

// The supported SPI-flash parts as the flash operations take them, constant for the life of the
// program. Derived from the rows of flash_part_rows.h, which say what each part is.
extern const std::array<FlashPartEntry, kFlashPartCount> FlashPartTable;

}  // namespace kq
