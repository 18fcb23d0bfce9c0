#pragma once

#include <cstdint>
#include <string_view>

namespace kq {

// Reads a text as a signed 64-bit decimal number the way the C library's 64-bit text-to-integer
// conversion does: leading white space, an optional sign, digits up to the first other
// character; no digits give 0. A number too large for 64 bits saturates.
int64_t ParseVersionNumber(std::string_view text);

}  // namespace kq
