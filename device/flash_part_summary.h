#pragma once

#include <cstdint>
#include <string>

namespace kq {

// The maker and size of the part in a row of the part table, for people: "Winbond, 16 MiB",
// "Macronix, size unknown", or "unknown" when not even the maker is known, also for an index
// outside the table (the flashId of a record without a part).
std::string FlashPartSummary(uint32_t flashId);

// A part's size for people: "16 MiB", "512 KiB", or "size unknown".
std::string FlashSizeText(uint32_t sizeBytes);

}  // namespace kq
