#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace kq::tools {

// Writes a C++ source file that defines kq::CarriedFirmwareImage() over the given bytes, as
// res/carried_firmware.h declares it.
void WriteEmbeddedSource(std::ostream& out, std::span<const uint8_t> bytes);

}  // namespace kq::tools
