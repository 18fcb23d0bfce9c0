#pragma once

#include "image/firmware_image.h"

namespace kq {

// The configuration block a record holds before anything was loaded or read: the chip vendor's
// signature and USB identity, no sections, and the string descriptors of the reference design.
const ConfigBlock& DefaultConfigBlock();

}  // namespace kq
