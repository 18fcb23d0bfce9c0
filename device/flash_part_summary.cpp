#include "device/flash_part_summary.h"

#include "device/flash_part_rows.h"

namespace kq {
namespace {

std::string SizeText(uint32_t sizeBytes) {
  if (sizeBytes == kUnknownSize)
    return "size unknown";
  if (sizeBytes % kMiB == 0)
    return std::to_string(sizeBytes / kMiB) + " MiB";
  return std::to_string(sizeBytes / kKiB) + " KiB";
}

}  // namespace

std::string FlashPartSummary(uint32_t flashId) {
  if (flashId >= kFlashPartRows.size() || kFlashPartRows[flashId].maker == FlashMaker::kUnknown)
    return "unknown";
  const FlashPartRow& row = kFlashPartRows[flashId];
  return std::string(MakerName(row.maker)) + ", " + SizeText(row.sizeBytes);
}

}  // namespace kq
