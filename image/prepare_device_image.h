#pragma once

#include <string_view>

#include "image/firmware_image.h"

namespace kq {

// Brings the reader's configuration block and trailer up to date for writing the program's
// sections: the program's page counts go into the device's config, then the checksum of that
// config and the two version records into the device's trailer, in that order. Refreshes the
// program image's length fields. Running it again on the same records gives the same result.
// False, and the device image unchanged, when a page count or a version record does not fit.
bool PrepareDeviceImage(FirmwareImage& deviceImage, FirmwareImage& programImage,
                        std::string_view fw1Version, std::string_view fw2Version);

}  // namespace kq
