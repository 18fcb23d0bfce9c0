#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kq::gadget {

// Bulk packet sizes of the two speeds the reader offers.
inline constexpr uint16_t kFullSpeedBulkPacket = 64;
inline constexpr uint16_t kHighSpeedBulkPacket = 512;

// Endpoint files of the function, in the order of the endpoint descriptors.
inline constexpr const char* kBulkInFile = "ep1";
inline constexpr const char* kBulkOutFile = "ep2";

// What the reader's function writes to its FunctionFS ep0 before it can be bound: the
// descriptors (one mass-storage interface, Bulk-Only Transport, a bulk IN and a bulk OUT
// endpoint, at full and high speed) and the strings (the interface name in US English).
std::vector<uint8_t> MassStorageFunctionDescriptors();
std::vector<uint8_t> MassStorageFunctionStrings(std::string_view interfaceName);

}  // namespace kq::gadget
