#include "recovery/reader_identity.h"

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

}  // namespace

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

bool HasOwnSerial(const ReaderIdentity& identity) {
  return !identity.serial.empty() && identity.serial != BuiltInSerial();
}

bool SameReader(const ReaderIdentity& a, const ReaderIdentity& b) {
  return SameInstanceId(Utf8ToUtf16(a.usbInstanceId), Utf8ToUtf16(b.usbInstanceId)) &&
         a.serial == b.serial;
}

}  // namespace kq
