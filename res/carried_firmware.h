#pragma once

#include <cstdint>
#include <span>

namespace kq {

// The firmware image the program carries: configuration block, FW1 and FW2, no trailer. The
// bytes are generated at build time (kq_gen_firmware) and live as long as the program.
std::span<const uint8_t> CarriedFirmwareImage();

}  // namespace kq
