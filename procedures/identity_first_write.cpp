#include "procedures/identity_first_write.h"

#include <algorithm>
#include <vector>

#include "device/flash_geometry.h"
#include "device/vendor_commands.h"
#include "image/firmware_image.h"
#include "procedures/storage_access.h"

namespace kq {
namespace {

constexpr std::size_t kSignatureBytes = 2;

// Where the units that hold the configuration block end: the block rounded up to whole units.
std::size_t IdentityEnd(std::size_t unit, std::size_t imageSize) {
  const std::size_t end = (kBlockSize + unit - 1) / unit * unit;
  return std::min(end, imageSize);
}

bool Write(const CommandChannel& channel, const DeviceRecord& reader, std::size_t address,
           std::span<const uint8_t> bytes) {
  return bytes.empty() ||
         WriteStorageWithRetries(channel, reader, static_cast<uint32_t>(address), bytes);
}

}  // namespace

std::size_t FirstWriteUnitLength(const DeviceRecord& reader) {
  if (reader.storage == FirmwareStorage::kSpiFlash && reader.flashPart != nullptr)
    return std::max<uint32_t>(1, FlashPieceLength(*reader.flashPart));
  return kSectorSize;
}

bool WriteIdentityFirst(const CommandChannel& channel, const DeviceRecord& reader,
                        std::span<const uint8_t> image,
                        const std::function<bool()>& identityWritten) {
  const std::size_t unit = FirstWriteUnitLength(reader);
  const std::size_t identityEnd = IdentityEnd(unit, image.size());
  const std::size_t signature = std::min(kSignatureBytes, image.size());

  std::vector<uint8_t> unsignedStart(image.begin(), image.begin() + identityEnd);
  std::fill_n(unsignedStart.begin(), signature, 0xFF);
  if (!Write(channel, reader, 0, unsignedStart))
    return false;
  if (identityWritten && !identityWritten())
    return false;
  if (!Write(channel, reader, identityEnd, image.subspan(identityEnd)))
    return false;

  if (reader.storage != FirmwareStorage::kSpiFlash)
    return Write(channel, reader, 0, image.first(std::min(unit, image.size())));
  std::vector<uint8_t> signatureOnly(std::min(unit, image.size()), 0xFF);
  std::copy_n(image.begin(), signature, signatureOnly.begin());
  return Write(channel, reader, 0, signatureOnly);
}

}  // namespace kq
