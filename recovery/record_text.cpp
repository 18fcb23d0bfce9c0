#include "recovery/record_text.h"

#include <array>

namespace kq {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::optional<uint8_t> HexValue(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

void AppendHexByte(std::string& text, uint8_t byte) {
  text.push_back(kHexDigits[byte >> 4]);
  text.push_back(kHexDigits[byte & 0x0F]);
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::string EscapeValue(std::string_view value) {
  std::string text;
  for (const char c : value) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '%') {
      text.push_back('%');
      AppendHexByte(text, byte);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::optional<std::string> UnescapeValue(std::string_view text) {
  std::string value;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      value.push_back(text[at]);
      continue;
    }
    if (at + 2 >= text.size())
      return std::nullopt;
    const auto high = HexValue(text[at + 1]);
    const auto low = HexValue(text[at + 2]);
    if (!high || !low)
      return std::nullopt;
    value.push_back(static_cast<char>(*high << 4 | *low));
    at += 2;
  }
  return value;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes)
    AppendHexByte(text, byte);
  return text;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0)
    return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const auto high = HexValue(text[at]);
    const auto low = HexValue(text[at + 1]);
    if (!high || !low)
      return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

std::string FileNamePart(std::string_view text) {
  std::string part;
  for (const char c : text) {
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (kept) {
      part.push_back(c);
    } else {
      part.push_back('_');
      AppendHexByte(part, static_cast<uint8_t>(c));
    }
  }
  return part;
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : bytes)
    crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Crc32(std::string_view text) {
  return Crc32(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace kq
