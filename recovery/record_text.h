#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// The pieces the tool's text records are made of.

// A value on one line: bytes outside printable ASCII, spaces and '%' become "%XX", so that no
// value can end its line early or carry a line of its own.
std::string EscapeValue(std::string_view value);
// The inverse; nothing for a '%' that is not followed by two hex digits.
std::optional<std::string> UnescapeValue(std::string_view text);

// Bytes as lowercase hex digits, and back (nothing for an odd count or a non-hex character).
std::string ToHex(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> FromHex(std::string_view text);

// A part of a record's file name: letters, digits and '-' stay, every other byte becomes '_' and
// two hex digits, so that two texts never share a name and no text can leave the folder.
std::string FileNamePart(std::string_view text);

// The CRC-32 of the bytes (the polynomial of zip and PNG, 0xEDB88320 reflected).
uint32_t Crc32(std::span<const uint8_t> bytes);
uint32_t Crc32(std::string_view text);

}  // namespace kq
