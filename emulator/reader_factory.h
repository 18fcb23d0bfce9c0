#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "emulator/flash_timing.h"
#include "emulator/reader_controller.h"
#include "emulator/sector_storage.h"
#include "emulator/spi_flash.h"
#include "emulator/virtual_clock.h"

namespace kq {

inline constexpr uint32_t kDefaultFlashBytes = 1024 * 1024;

// A chip-type-1 reader with the SPI flash of one table row.
struct FlashReaderSetup {
  uint32_t row = 0;
  uint32_t sizeBytes = kDefaultFlashBytes;
  // Replace the row's answers per identification opcode: given bytes, or answers = false for a
  // flash that does not answer that opcode (the transaction fails).
  FlashIdAnswers idOverrides{};
  bool startProtected = true;
  std::optional<FlashTiming> timing{};  // the row's typical timing when left out
  uint8_t chipType = 1;
};

std::unique_ptr<SpiFlash> MakeFlashForRow(const VirtualClock& clock, const FlashReaderSetup& setup);
std::unique_ptr<ReaderController> MakeFlashReader(VirtualClock& clock,
                                                  const FlashReaderSetup& setup);
// A chip-type-2 reader with blank sector storage.
std::unique_ptr<ReaderController> MakeSectorReader(VirtualClock& clock,
                                                   uint32_t sizeBytes = kDefaultSectorStorageBytes,
                                                   uint8_t chipType = 2);
// A reader whose controller reports chipType and has no storage the tool can reach (types 0 and
// 3, and types the tool refuses).
std::unique_ptr<ReaderController> MakeReaderWithoutStorage(VirtualClock& clock, uint8_t chipType);

}  // namespace kq
