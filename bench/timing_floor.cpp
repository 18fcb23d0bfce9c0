#include "bench/timing_floor.h"

#include "emulator/usb_timing.h"

namespace kq::bench {

uint64_t BusBytes(uint64_t checkBytes, uint64_t writeBytes) {
  return checkBytes + 2 * writeBytes;
}

uint32_t PagesToProgram(uint64_t writeBytes, uint32_t pageSize) {
  if (pageSize == 0)
    return 0;
  return static_cast<uint32_t>((writeBytes + pageSize - 1) / pageSize);
}

FloorTerms FlashFloor(const FlashTiming& timing, uint32_t pageSize, uint64_t checkBytes,
                      uint64_t writeBytes) {
  FloorTerms floor = SectorStorageFloor(checkBytes, writeBytes);
  floor.eraseMs = timing.chipEraseMs;
  floor.programMs = PagesToProgram(writeBytes, pageSize) * timing.pageProgramMs;
  return floor;
}

FloorTerms SectorStorageFloor(uint64_t checkBytes, uint64_t writeBytes) {
  FloorTerms floor;
  floor.transferMs = static_cast<double>(BusBytes(checkBytes, writeBytes)) / kUsbBytesPerMs;
  return floor;
}

}  // namespace kq::bench
