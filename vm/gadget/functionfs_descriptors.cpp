#include "vm/gadget/functionfs_descriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include "vm/gadget/bulk_only_transport.h"

namespace kq::gadget {
namespace {

constexpr uint8_t kBulkInAddress = 1 | USB_DIR_IN;
constexpr uint8_t kBulkOutAddress = 2 | USB_DIR_OUT;
constexpr uint32_t kDescriptorsPerSpeed = 3;
constexpr uint16_t kUsEnglish = 0x0409;

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Patch32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutInterface(std::vector<uint8_t>& out) {
  out.insert(out.end(), {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, /*bInterfaceNumber=*/0,
                         /*bAlternateSetting=*/0, /*bNumEndpoints=*/2, kMassStorageClass,
                         kScsiTransparentSubclass, kBulkOnlyProtocol, /*iInterface=*/1});
}

void PutBulkEndpoint(std::vector<uint8_t>& out, uint8_t address, uint16_t packetSize) {
  out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, USB_ENDPOINT_XFER_BULK});
  Put16(out, packetSize);
  out.push_back(0);  // bInterval
}

void PutSpeed(std::vector<uint8_t>& out, uint16_t packetSize) {
  PutInterface(out);
  PutBulkEndpoint(out, kBulkInAddress, packetSize);
  PutBulkEndpoint(out, kBulkOutAddress, packetSize);
}

}  // namespace

std::vector<uint8_t> MassStorageFunctionDescriptors() {
  std::vector<uint8_t> out;
  Put32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  Put32(out, 0);  // total length, patched below
  Put32(out, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  Put32(out, kDescriptorsPerSpeed);
  Put32(out, kDescriptorsPerSpeed);
  PutSpeed(out, kFullSpeedBulkPacket);
  PutSpeed(out, kHighSpeedBulkPacket);
  Patch32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> MassStorageFunctionStrings(std::string_view interfaceName) {
  std::vector<uint8_t> out;
  Put32(out, FUNCTIONFS_STRINGS_MAGIC);
  Put32(out, 0);  // total length, patched below
  Put32(out, 1);  // strings per language
  Put32(out, 1);  // languages
  Put16(out, kUsEnglish);
  out.insert(out.end(), interfaceName.begin(), interfaceName.end());
  out.push_back(0);
  Patch32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace kq::gadget
