#pragma once

#include <cstdint>
#include <string>

#include "device/device_record.h"

namespace kq {

// Who a reader is, as discovery saw it, in UTF-8: where it is plugged in and the identity its
// USB descriptors give, which come from the reader's own configuration block.
struct ReaderIdentity {
  std::string usbInstanceId;
  std::string
      usbLocation;  // the port path on Linux ("1-2"), the location or instance path on Windows
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serial;  // empty when the reader presents none
  std::string diskPath;

  bool operator==(const ReaderIdentity&) const = default;
};

// What the reader's controller and flash answered to identification: what tells readers apart
// when their USB identity is the controller's built-in one.
struct ReaderHardware {
  uint8_t chipType = 0;  // 0: not known (a journal of an earlier version)
  std::string storage;   // "spi", "sectors", or empty when not known
  uint32_t flashRow = kNoFlashId;
  std::string flashAnswer;    // "9f:ef401800": the opcode and the identification bytes, hex
  uint64_t storageBytes = 0;  // the flash's size; 0 when not known

  bool Known() const { return chipType != 0; }
  bool operator==(const ReaderHardware&) const = default;
};

// The bytes the reader's storage holds as far as the tool can reach them: the flash part's size
// where it is known, never more than three address bytes reach.
uint64_t StorageLimit(const ReaderHardware& hardware);

ReaderIdentity IdentityOf(const DeviceRecord& record);
ReaderHardware HardwareOf(const DeviceRecord& record);

// A reader whose configuration block is blank presents the controller's built-in identity, whose
// serial number is the same for every reader: such a serial number tells nothing about which
// reader it is.
bool HasOwnSerial(const ReaderIdentity& identity);

// Whether two sightings are the same reader in the same place: the same USB node and serial.
bool SameReader(const ReaderIdentity& a, const ReaderIdentity& b);

// The place a reader is plugged in: its location, or its USB node where the platform gives no
// location.
const std::string& PlaceOf(const ReaderIdentity& reader);

}  // namespace kq
