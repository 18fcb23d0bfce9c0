#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/firmware_image.h"

namespace kq {

// Length of the image the update writes: configuration block, the program's FW1, its FW2 (when
// declared) and the trailer block. Refreshes the program image's length fields.
std::size_t WriteImageLength(FirmwareImage& programImage);

// Fills the first WriteImageLength bytes of the buffer: the device's config, the program's
// sections at their exact lengths, the device's trailer. Refuses (false, buffer untouched) a
// buffer shorter than that, and a program image whose section buffers hold fewer bytes than its
// page counts declare.
bool AssembleWriteImage(const FirmwareImage& deviceImage, FirmwareImage& programImage,
                        std::span<uint8_t> buffer);

}  // namespace kq
