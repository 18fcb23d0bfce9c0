#pragma once

#include <string>
#include <string_view>

#include "image/firmware_image.h"
#include "ports/message_box.h"
#include "ports/resources.h"

namespace kq {

inline constexpr std::string_view kLoadImageFailedText = "Load SNF failed!";

// Parses the firmware image the program carries into programImage and derives its two version
// texts. When the image is missing or malformed, tells the user ("Load SNF failed!", no caption
// of its own, no icon) and returns false with programImage and both texts as they were.
bool LoadProgramImage(const Resources& resources, MessageBoxHost& messageBoxes,
                      FirmwareImage& programImage, std::string& imageFw1Version,
                      std::string& imageFw2Version);

}  // namespace kq
