#include "vm/gadget/functionfs_descriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include "vm/gadget/bulk_only_transport.h"

namespace kq::gadget {
namespace {

constexpr uint8_t kBulkInAddress = 1 | USB_DIR_IN;
constexpr uint8_t kBulkOutAddress = 2 | USB_DIR_OUT;
constexpr uint8_t kFifoHoldAddress = 3 | USB_DIR_IN;
constexpr uint32_t kDescriptorsPerSpeed = 4;
// Polling intervals of the FIFO-holding endpoint, the longest each speed allows: 255 frames at
// full speed, 2^(16-1) microframes at high speed.
constexpr uint8_t kFullSpeedLongestInterval = 255;
constexpr uint8_t kHighSpeedLongestInterval = 16;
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
                         /*bAlternateSetting=*/0, /*bNumEndpoints=*/3, kMassStorageClass,
                         kScsiTransparentSubclass, kBulkOnlyProtocol, /*iInterface=*/1});
}

void PutEndpoint(std::vector<uint8_t>& out, uint8_t address, uint8_t type, uint16_t packetSize,
                 uint8_t interval) {
  out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, type});
  Put16(out, packetSize);
  out.push_back(interval);
}

void PutSpeed(std::vector<uint8_t>& out, uint16_t bulkPacket, uint8_t holdInterval) {
  PutInterface(out);
  PutEndpoint(out, kBulkInAddress, USB_ENDPOINT_XFER_BULK, bulkPacket, 0);
  PutEndpoint(out, kBulkOutAddress, USB_ENDPOINT_XFER_BULK, bulkPacket, 0);
  PutEndpoint(out, kFifoHoldAddress, USB_ENDPOINT_XFER_INT, kFifoHoldPacket, holdInterval);
}

}  // namespace

std::vector<uint8_t> MassStorageFunctionDescriptors() {
  std::vector<uint8_t> out;
  Put32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  Put32(out, 0);  // total length, patched below
  Put32(out, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  Put32(out, kDescriptorsPerSpeed);
  Put32(out, kDescriptorsPerSpeed);
  PutSpeed(out, kFullSpeedBulkPacket, kFullSpeedLongestInterval);
  PutSpeed(out, kHighSpeedBulkPacket, kHighSpeedLongestInterval);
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
