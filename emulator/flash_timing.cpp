#include "emulator/flash_timing.h"

#include <algorithm>

namespace kq {

FlashTiming TypicalFlashTiming(const FlashPartEntry& part) {
  FlashTiming timing;
  timing.pageProgramMs = 0.2 + 0.002 * static_cast<double>(part.pageSize);
  timing.statusWriteMs = kStatusWriteMs;
  timing.chipEraseMs =
      std::max(kMinimumChipEraseMs,
               kChipEraseToPollInterval * static_cast<double>(part[kSlotChipErase].waitMs));
  return timing;
}

}  // namespace kq
