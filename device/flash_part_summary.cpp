#include "device/flash_part_summary.h"

#include "device/flash_part_rows.h"

namespace kq {

std::string FlashSizeText(uint32_t sizeBytes) {
  if (sizeBytes == kUnknownSize)
    return "size unknown";
  if (sizeBytes % kMiB == 0)
    return std::to_string(sizeBytes / kMiB) + " MiB";
  return std::to_string(sizeBytes / kKiB) + " KiB";
}

std::string FlashPartSummary(uint32_t flashId) {
  if (flashId >= kFlashPartRows.size() || kFlashPartRows[flashId].maker == FlashMaker::kUnknown)
    return "unknown";
  const FlashPartRow& row = kFlashPartRows[flashId];
  return std::string(MakerName(row.maker)) + ", " + FlashSizeText(row.sizeBytes);
}

}  // namespace kq
