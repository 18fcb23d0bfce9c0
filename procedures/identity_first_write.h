#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "device/command_channel.h"
#include "device/device_record.h"

namespace kq {

// Writes a whole image to a reader's storage in the order that keeps the reader nameable and
// never whole-looking through a cut (power lost, reader pulled, the tool killed):
//   1. the units that hold the configuration block, with its signature left blank: from then on
//      the storage carries the reader's own identity, which a later check reads;
//   2. everything behind them;
//   3. the signature. On SPI flash this is a page program of the first unit in which every byte
//      but the signature is 0xFF: NOR flash only takes bits from 1 to 0, so it programs the
//      signature and leaves every other bit as step 1 programmed it. Sector storage takes whole
//      sectors: its first sector is written again, whole.
// A cut anywhere before step 3 leaves a reader without the signature, which no check takes for
// whole. `identityWritten` runs after step 1 (an update records that its reader can now be named
// by its storage); false from it stops the write. Storage that is not erased first (sector
// storage) has its first unit overwritten in step 1, which blanks the old signature too.
bool WriteIdentityFirst(const CommandChannel& channel, const DeviceRecord& reader,
                        std::span<const uint8_t> image,
                        const std::function<bool()>& identityWritten);

// The bytes of step 3 on SPI flash: the first write unit, 0xFF but for the signature.
std::size_t FirstWriteUnitLength(const DeviceRecord& reader);

}  // namespace kq
