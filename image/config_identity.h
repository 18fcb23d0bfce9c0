#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "image/firmware_image.h"

namespace kq {

// The string descriptor area of a configuration block: a chain of USB string descriptors from
// offset 16 that must end before offset 248. The fourth descriptor is the serial number.
inline constexpr std::size_t kDescriptorAreaStart = 16;
inline constexpr std::size_t kDescriptorAreaEnd = 248;

// Where the serial number descriptor starts in the chain; nothing for a broken chain.
std::optional<std::size_t> SerialDescriptorOffset(const ConfigBlock& config);

// The serial number the block gives the reader; nothing for a broken chain or a descriptor that
// leaves the area.
std::optional<std::u16string> SerialNumberOf(const ConfigBlock& config);

// The text of one string descriptor of the chain (1 manufacturer, 2 product, 3 serial number);
// nothing for a broken chain or a descriptor that leaves the area.
inline constexpr std::size_t kManufacturerDescriptor = 1;
inline constexpr std::size_t kProductDescriptor = 2;
std::optional<std::u16string> StringDescriptorOf(const ConfigBlock& config, std::size_t index);

// The USB vendor and product ID the block gives the reader (little-endian at offsets 2 and 4).
uint16_t VendorIdOf(const ConfigBlock& config);
uint16_t ProductIdOf(const ConfigBlock& config);

}  // namespace kq
