#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"

namespace kq {

// Where the FW1 version record starts in the trailer; the FW2 record follows it directly.
inline constexpr std::size_t kVersionRecordOffset = 6;

// The nibble value of a version character: '0'-'9' 0-9, 'A'-'F' and 'a'-'f' 10-15, any other
// character 255.
uint8_t VersionCharValue(char c);

// A version record: the length byte L = (characters ÷ 2) + 1, then one byte per character pair
// (first value × 16 + second value, modulo 256). A last unpaired character is dropped. Texts of
// more than 509 characters have no record (L would not fit its byte): nothing is returned.
std::vector<uint8_t> PackVersionRecord(std::string_view text);

// Puts the section's version record into the trailer: FW1 at offset 6, FW2 right behind the FW1
// record as its length byte at offset 6 says. Refuses (false, trailer unchanged) another
// section number, a text without a record and a record that would not end inside the trailer.
bool StoreVersionText(FirmwareImage& image, int section, std::string_view text);

}  // namespace kq
