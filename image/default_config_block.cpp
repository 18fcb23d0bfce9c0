#include "image/default_config_block.h"

#include <cstddef>
#include <string_view>

namespace kq {
namespace {

constexpr uint8_t kStringDescriptorType = 3;

// Writes one USB string descriptor (length, type 3, UTF-16LE text without terminator) and
// returns the offset just behind it. The texts here are ASCII.
constexpr std::size_t PutStringDescriptor(ConfigBlock& block, std::size_t offset,
                                          std::string_view text) {
  block[offset] = static_cast<uint8_t>(2 + 2 * text.size());
  block[offset + 1] = kStringDescriptorType;
  std::size_t at = offset + 2;
  for (char c : text) {
    block[at++] = static_cast<uint8_t>(c);
    block[at++] = 0;
  }
  return at;
}

constexpr ConfigBlock BuildDefaultConfigBlock() {
  ConfigBlock block{};
  const uint8_t identity[] = {
      0x1D, 0xE6,              // signature
      0x1D, 0xE6,              // idVendor 0xE61D
      0x06, 0x48,              // idProduct 0x4806
      0x00, 0x01,              // bcdDevice 0x0100
      0x80, 0xFA,              // controller settings
      0x00, 0x00, 0x00, 0x00,  // no FW1, no FW2
      0x48, 0x04,              // controller setting
      0x04, 0x03, 0x09, 0x04,  // string descriptor 0: one language, 0x0409
  };
  std::size_t at = 0;
  for (uint8_t byte : identity) {
    block[at++] = byte;
  }
  at = PutStringDescriptor(block, at, "Quintrel Technology Inc.");
  at = PutStringDescriptor(block, at, "USB-To-USB Cable Bridge");
  PutStringDescriptor(block, at, "QUINTRELMP000000001");
  block[250] = 0x0C;
  block[252] = 0x01;
  block[253] = 0xFF;
  block[256] = 0xFF;
  return block;
}

constexpr ConfigBlock kDefaultConfigBlock = BuildDefaultConfigBlock();

// The string descriptors must stay inside their area, which ends before offset 248.
static_assert(kDefaultConfigBlock[118] == 0x28 && 118 + 0x28 <= 248);

}  // namespace

const ConfigBlock& DefaultConfigBlock() {
  return kDefaultConfigBlock;
}

}  // namespace kq
