#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kq {

// The makers of the supported flash parts, as the first byte of an identification answer names
// them (their JEDEC manufacturer codes).
enum class FlashMaker : uint8_t {
  kUnknown,  // a maker byte that no row states, also 0x00 and 0xFF from a missing flash
  kEon,
  kAtmel,
  kSt,
  kAmic,
  kBoya,
  kPmc,
  kPuya,
  kEsmt,
  kFudan,
  kSst,
  kMacronix,
  kGigaDevice,
  kParagon,
  kWinbond,
};

struct FlashMakerCode {
  uint8_t code;
  FlashMaker maker;
  std::string_view name;
};

// A maker may answer with more than one byte: PMC parts send their bank-two code 0x9D with or
// without the continuation byte 0x7F in front. A maker's first code is the one its parts send
// first.
inline constexpr std::array<FlashMakerCode, 15> kFlashMakerCodes = {{
    {0x1C, FlashMaker::kEon, "Eon"},
    {0x1F, FlashMaker::kAtmel, "Atmel"},
    {0x20, FlashMaker::kSt, "STMicroelectronics"},
    {0x37, FlashMaker::kAmic, "AMIC"},
    {0x68, FlashMaker::kBoya, "Boya"},
    {0x7F, FlashMaker::kPmc, "PMC"},
    {0x9D, FlashMaker::kPmc, "PMC"},
    {0x85, FlashMaker::kPuya, "Puya"},
    {0x8C, FlashMaker::kEsmt, "ESMT"},
    {0xA1, FlashMaker::kFudan, "Fudan"},
    {0xBF, FlashMaker::kSst, "SST"},
    {0xC2, FlashMaker::kMacronix, "Macronix"},
    {0xC8, FlashMaker::kGigaDevice, "GigaDevice"},
    {0xE0, FlashMaker::kParagon, "Paragon"},
    {0xEF, FlashMaker::kWinbond, "Winbond"},
}};

constexpr FlashMaker MakerOfByte(uint8_t code) {
  for (const FlashMakerCode& entry : kFlashMakerCodes) {
    if (entry.code == code)
      return entry.maker;
  }
  return FlashMaker::kUnknown;
}

// The maker byte a part of this maker sends first; 0x00 for an unknown maker, a byte no maker
// owns.
constexpr uint8_t MakerByte(FlashMaker maker) {
  for (const FlashMakerCode& entry : kFlashMakerCodes) {
    if (entry.maker == maker)
      return entry.code;
  }
  return 0x00;
}

// Empty for an unknown maker.
constexpr std::string_view MakerName(FlashMaker maker) {
  for (const FlashMakerCode& entry : kFlashMakerCodes) {
    if (entry.maker == maker)
      return entry.name;
  }
  return {};
}

}  // namespace kq
