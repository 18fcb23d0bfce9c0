#include "image/config_identity.h"

namespace kq {
namespace {

constexpr std::size_t kSerialDescriptorIndex = 3;
constexpr uint8_t kStringDescriptorType = 3;

uint16_t LittleEndian16(const ConfigBlock& config, std::size_t offset) {
  return static_cast<uint16_t>(config[offset] | config[offset + 1] << 8);
}

}  // namespace

std::optional<std::size_t> DescriptorOffset(const ConfigBlock& config, std::size_t wanted) {
  std::size_t offset = kDescriptorAreaStart;
  for (std::size_t index = 0; index < wanted; ++index) {
    const uint8_t length = config[offset];
    if (length < 2 || offset + length >= kDescriptorAreaEnd)
      return std::nullopt;
    offset += length;
  }
  return offset;
}

std::optional<std::size_t> SerialDescriptorOffset(const ConfigBlock& config) {
  return DescriptorOffset(config, kSerialDescriptorIndex);
}

std::optional<std::u16string> SerialNumberOf(const ConfigBlock& config) {
  return StringDescriptorOf(config, kSerialDescriptorIndex);
}

std::optional<std::u16string> StringDescriptorOf(const ConfigBlock& config, std::size_t index) {
  const auto offset = DescriptorOffset(config, index);
  if (!offset)
    return std::nullopt;
  const uint8_t length = config[*offset];
  if (length < 2 || config[*offset + 1] != kStringDescriptorType ||
      *offset + length > kDescriptorAreaEnd) {
    return std::nullopt;
  }
  std::u16string serial;
  for (std::size_t at = *offset + 2; at + 1 < *offset + length; at += 2)
    serial.push_back(static_cast<char16_t>(LittleEndian16(config, at)));
  return serial;
}

uint16_t VendorIdOf(const ConfigBlock& config) {
  return LittleEndian16(config, 2);
}

uint16_t ProductIdOf(const ConfigBlock& config) {
  return LittleEndian16(config, 4);
}

}  // namespace kq
