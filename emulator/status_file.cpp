#include "emulator/status_file.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "emulator/persist_file.h"

namespace kq {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr uint8_t kVolatileBits = 0x03;  // busy and write-enable latch: never kept
constexpr std::size_t kFileBytes = 3;

std::string Text(uint8_t bits) {
  return {kHexDigits[bits >> 4], kHexDigits[bits & 0x0F], '\n'};
}

// The bits, when the text is exactly what Text writes for some bits.
std::optional<uint8_t> Bits(const std::string& text) {
  if (text.size() != kFileBytes || text[2] != '\n')
    return std::nullopt;
  const auto high = kHexDigits.find(text[0]);
  const auto low = kHexDigits.find(text[1]);
  if (high == std::string_view::npos || low == std::string_view::npos)
    return std::nullopt;
  const auto bits = static_cast<uint8_t>(high << 4 | low);
  if ((bits & kVolatileBits) != 0)
    return std::nullopt;
  return bits;
}

}  // namespace

std::string StatusFilePath(const std::string& persistPath) {
  return persistPath + ".status";
}

PersistedStatus ReadStatusFile(const std::string& path) {
  PersistedStatus persisted;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::status_known(status) && !std::filesystem::exists(status))
    return persisted;
  persisted.exists = true;
  std::ifstream in(path, std::ios::binary);
  if (error || !std::filesystem::is_regular_file(status) || !in) {
    persisted.error = path + " is not a readable file";
    return persisted;
  }
  // One byte more than the file may hold is enough to tell it holds too much.
  std::string text(kFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto bits = Bits(text);
  if (!bits) {
    persisted.error = path +
                      " does not hold a flash status: two lowercase hex digits of bits 2-7 and a "
                      "line break, e.g. \"9c\"";
    return persisted;
  }
  persisted.nonVolatileBits = *bits;
  return persisted;
}

std::string WriteStatusFile(const std::string& path, uint8_t nonVolatileBits) {
  const std::string text = Text(static_cast<uint8_t>(nonVolatileBits & ~kVolatileBits));
  return WritePersistFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace kq
