#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "emulator/reader_controller.h"
#include "emulator/sector_storage.h"
#include "emulator/spi_flash.h"

namespace kq {

// Put an image at address 0 of the storage and 0xFF everywhere after it, as if the storage had
// been erased and written. False, and the storage untouched, when the image does not fit.
bool LoadImage(SpiFlash& flash, std::span<const uint8_t> image);
bool LoadImage(SectorStorage& storage, std::span<const uint8_t> image);
// The reader's flash or sector storage; false also for a reader without storage.
bool LoadImage(ReaderController& reader, std::span<const uint8_t> image);

// The whole storage of the reader (flash or sectors); empty for a reader without storage.
std::vector<uint8_t> ReadWholeStorage(const ReaderController& reader);

}  // namespace kq
