#pragma once

#include <array>
#include <cstdint>

namespace kq {

using IdentifyBytes = std::array<uint8_t, 20>;

// A plausible identify answer of this controller family: vendor 0xE61D, product 0x4806, a
// firmware version, flags, and the chip type in byte 11. The tool reads only byte 11.
IdentifyBytes DefaultIdentifyReply(uint8_t chipType);

}  // namespace kq
