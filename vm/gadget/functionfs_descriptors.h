#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kq::gadget {

// Bulk packet sizes of the two speeds the reader offers.
inline constexpr uint16_t kFullSpeedBulkPacket = 64;
inline constexpr uint16_t kHighSpeedBulkPacket = 512;

// The interrupt IN endpoint that only holds the device controller's emulated IN FIFO
// (EmulatedFifoHold): the host never polls it.
inline constexpr uint16_t kFifoHoldPacket = 8;

// Endpoint files of the function, in the order of the endpoint descriptors.
inline constexpr const char* kBulkInFile = "ep1";
inline constexpr const char* kBulkOutFile = "ep2";
inline constexpr const char* kFifoHoldFile = "ep3";

// What the reader's function writes to its FunctionFS ep0 before it can be bound: the
// descriptors (one mass-storage interface, Bulk-Only Transport, a bulk IN and a bulk OUT
// endpoint and the FIFO-holding interrupt IN endpoint, at full and high speed) and the strings
// (the interface name in US English).
std::vector<uint8_t> MassStorageFunctionDescriptors();
std::vector<uint8_t> MassStorageFunctionStrings(std::string_view interfaceName);

}  // namespace kq::gadget
