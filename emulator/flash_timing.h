#pragma once

#include "device/flash_part.h"

namespace kq {

// How long the emulated flash reports busy after each operation, in virtual milliseconds.
// Typical figures of SPI NOR parts of this size:
//
//   page program   0.2 ms + 2 us per byte of the page: 0.712 ms (256-byte pages),
//                  0.456 ms (128), 0.264 ms (32)
//   status write   10 ms
//   chip erase     1.5 x the part's chip-erase poll interval, at least 400 ms
//                  (the table's interval of 1,000 ms gives 1.5 s, 9,999 ms gives about 15 s)
//
// Programming and erasing a protected part cost no time: the part ignores the command.
struct FlashTiming {
  double pageProgramMs = 0.712;
  double statusWriteMs = 10.0;
  double chipEraseMs = 1500.0;
};

inline constexpr double kStatusWriteMs = 10.0;
inline constexpr double kMinimumChipEraseMs = 400.0;
inline constexpr double kChipEraseToPollInterval = 1.5;

FlashTiming TypicalFlashTiming(const FlashPartEntry& part);

}  // namespace kq
