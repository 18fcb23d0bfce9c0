#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "ports/device_text.h"

namespace kq {

struct FlashPartEntry;
class NamedMutex;

// How the storage behind the controller is reached.
namespace access_mode {
inline constexpr int32_t kUnset = 0;
inline constexpr int32_t kSpiFlash = 3;       // chip type 1: SPI flash through the SPI commands
inline constexpr int32_t kNoFlash = 4;        // chip type 3
inline constexpr int32_t kSectorStorage = 7;  // chip type 2: 512-byte sectors
inline constexpr int32_t kOther = 8;          // chip type 0, and refused types above 3
}  // namespace access_mode

inline constexpr uint32_t kNoFlashId = 0xFFFFFFFFu;

// Where the reader keeps its firmware and so which commands reach it, chosen once when the
// reader is identified: an SPI flash with an identified part, storage in 512-byte sectors, or
// nothing the tool can reach.
enum class FirmwareStorage : uint8_t { kNone, kSpiFlash, kSectors };

// One attached card reader. Plain data: every device command receives a complete copy, and
// copies share the commandMutex handle, which only the owning DeviceList closes. An all-zero
// record means "nothing filled yet".
struct DeviceRecord {
  uint8_t chipType;
  NamedMutex* commandMutex;
  DeviceText usbInstanceId;
  DeviceText diskPath;
  const FlashPartEntry* flashPart;
  uint32_t flashId;
  int32_t accessMode;
  FirmwareStorage storage;
  // What the USB device tells of itself without a vendor command: where it is plugged in, and
  // the identity its descriptors give. Empty or zero when the platform cannot say.
  DeviceText usbLocation;
  DeviceText serialNumber;
  uint16_t vendorId;
  uint16_t productId;
  // Another process is checking or updating the reader: discovery sent it nothing, so the
  // fields of its controller and flash are not filled.
  bool busy;
  // What the flash answered to the identification that chose its part: the read-identification
  // opcode and the bytes in the order they came (zero beyond the answer's length). With the
  // chip type they tell readers apart that present the same USB identity.
  uint8_t flashIdOpcode;
  std::array<uint8_t, 4> flashIdAnswer;
};

static_assert(std::is_trivially_copyable_v<DeviceRecord>);
static_assert(std::is_standard_layout_v<DeviceRecord>);

}  // namespace kq
