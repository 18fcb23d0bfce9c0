#include "emulator/emulated_storage_size.h"

#include <algorithm>

#include "device/flash_part_rows.h"

namespace kq {

namespace {

constexpr uint8_t kSpiFlashChip = 1;

uint32_t FlashRowBytes(uint32_t row) {
  if (row >= kFlashPartRows.size() || kFlashPartRows[row].sizeBytes == kUnknownSize)
    return kDefaultEmulatedStorageBytes;
  return std::min(kFlashPartRows[row].sizeBytes, kMaxEmulatedStorageBytes);
}

}  // namespace

uint32_t EmulatedStorageBytes(const EmulatedReaderSetup& setup) {
  if (setup.sizeBytes)
    return *setup.sizeBytes;
  if (setup.chipType == kSpiFlashChip)
    return FlashRowBytes(setup.flashRow);
  return kDefaultEmulatedStorageBytes;
}

}  // namespace kq
