#include "recovery/reader_identity.h"

#include <algorithm>
#include <cstdio>

#include "device/flash_geometry.h"
#include "device/flash_part_rows.h"
#include "image/config_identity.h"
#include "image/default_config_block.h"
#include "ports/device_text.h"

namespace kq {
namespace {

std::string Text(const DeviceText& text) {
  return Utf16ToUtf8(DeviceTextView(text));
}

const std::string& BuiltInSerial() {
  static const std::string serial =
      Utf16ToUtf8(SerialNumberOf(DefaultConfigBlock()).value_or(std::u16string()));
  return serial;
}

std::string FlashAnswerText(const DeviceRecord& record) {
  char text[16];
  const auto& a = record.flashIdAnswer;
  std::snprintf(text, sizeof text, "%02x:%02x%02x%02x%02x", record.flashIdOpcode, a[0], a[1], a[2],
                a[3]);
  return text;
}

}  // namespace

uint64_t StorageLimit(const ReaderHardware& hardware) {
  return hardware.storageBytes != 0 ? std::min(hardware.storageBytes, kFlashAddressLimit)
                                    : kFlashAddressLimit;
}

ReaderIdentity IdentityOf(const DeviceRecord& record) {
  ReaderIdentity identity;
  identity.usbInstanceId = Text(record.usbInstanceId);
  identity.usbLocation = Text(record.usbLocation);
  identity.vendorId = record.vendorId;
  identity.productId = record.productId;
  identity.serial = Text(record.serialNumber);
  identity.diskPath = Text(record.diskPath);
  return identity;
}

ReaderHardware HardwareOf(const DeviceRecord& record) {
  ReaderHardware hardware;
  hardware.chipType = record.chipType;
  switch (record.storage) {
    case FirmwareStorage::kSpiFlash:
      hardware.storage = "spi";
      break;
    case FirmwareStorage::kSectors:
      hardware.storage = "sectors";
      break;
    case FirmwareStorage::kNone:
      break;
  }
  if (record.storage == FirmwareStorage::kSpiFlash && record.flashId < kFlashPartRows.size()) {
    hardware.flashRow = record.flashId;
    hardware.flashAnswer = FlashAnswerText(record);
    hardware.storageBytes = kFlashPartRows[record.flashId].sizeBytes;
  }
  return hardware;
}

bool HasOwnSerial(const ReaderIdentity& identity) {
  return !identity.serial.empty() && identity.serial != BuiltInSerial();
}

bool SameReader(const ReaderIdentity& a, const ReaderIdentity& b) {
  return SameInstanceId(Utf8ToUtf16(a.usbInstanceId), Utf8ToUtf16(b.usbInstanceId)) &&
         a.serial == b.serial;
}

const std::string& PlaceOf(const ReaderIdentity& reader) {
  return reader.usbLocation.empty() ? reader.usbInstanceId : reader.usbLocation;
}

}  // namespace kq
