#pragma once

#include <cstdint>

#include "emulator/emulator_setup.h"

namespace kq {

// How large an emulated reader's storage is: the setup's sizeBytes when it gives one; otherwise,
// for an SPI flash, the size its part row states, at most kMaxEmulatedStorageBytes (the 16 MiB
// that three address bytes reach), or kDefaultEmulatedStorageBytes for a row that does not know
// its size; kDefaultEmulatedStorageBytes of sector storage.
uint32_t EmulatedStorageBytes(const EmulatedReaderSetup& setup);

}  // namespace kq
