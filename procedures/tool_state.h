#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "discovery/device_list.h"
#include "image/firmware_image.h"

namespace kq {

// The state that the main window owns and the procedures share. One procedure at a time uses
// it; `busy` marks the holder and is changed only by atomic exchange.
struct ToolState {
  DeviceList devices;
  std::atomic<int32_t> busy{0};
  FirmwareImage deviceImage;
  FirmwareImage programImage;
  std::string deviceFw1Version;
  std::string deviceFw2Version;
  std::string imageFw1Version;
  std::string imageFw2Version;
};

}  // namespace kq
