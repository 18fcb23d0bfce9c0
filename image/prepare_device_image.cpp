#include "image/prepare_device_image.h"

#include "image/config_checksum.h"
#include "image/section_pages.h"
#include "image/version_record.h"

namespace kq {

bool PrepareDeviceImage(FirmwareImage& deviceImage, FirmwareImage& programImage,
                        std::string_view fw1Version, std::string_view fw2Version) {
  const int32_t fw1Length = RefreshSectionLength(programImage, kSectionFw1);
  const int32_t fw2Length = RefreshSectionLength(programImage, kSectionFw2);

  // The steps run on a copy of the blocks, so that a refused step leaves the reader's record
  // as the check read it.
  FirmwareImage staged;
  staged.config = deviceImage.config;
  staged.trailer = deviceImage.trailer;
  const bool prepared = SetSectionPages(staged, kSectionFw1, fw1Length) &&
                        SetSectionPages(staged, kSectionFw2, fw2Length) &&
                        StoreConfigChecksum(staged) &&
                        StoreVersionText(staged, kSectionFw1, fw1Version) &&
                        StoreVersionText(staged, kSectionFw2, fw2Version);
  if (!prepared)
    return false;
  deviceImage.config = staged.config;
  deviceImage.trailer = staged.trailer;
  deviceImage.fw1Length = staged.fw1Length;
  deviceImage.fw2Length = staged.fw2Length;
  return true;
}

}  // namespace kq
