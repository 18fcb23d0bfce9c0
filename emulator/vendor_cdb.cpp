#include "emulator/vendor_cdb.h"

#include <algorithm>

#include "device/vendor_commands.h"

namespace kq {

namespace {

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

bool HasVendorBytes(std::span<const uint8_t> cdb) {
  return cdb[6] == kVendorIdHigh && cdb[7] == kVendorIdLow;
}

}  // namespace

bool IsIdentifyCdb(std::span<const uint8_t> cdb) {
  return cdb.size() == kIdentifyCdbLength && cdb[0] == kOpIdentifyController &&
         AllZero(cdb.subspan(1, 3)) && cdb[4] == 'M' && cdb[5] == 'P' && HasVendorBytes(cdb) &&
         AllZero(cdb.subspan(8));
}

bool IsRestartCdb(std::span<const uint8_t> cdb) {
  return cdb.size() == kRestartCdbLength && cdb[0] == kOpResetController &&
         std::equal(kResetGuardPattern.begin(), kResetGuardPattern.end(), cdb.begin() + 1) &&
         cdb[5] == kOpResetController && HasVendorBytes(cdb);
}

std::optional<SectorCdb> ParseSectorCdb(std::span<const uint8_t> cdb) {
  if (cdb.size() != kSectorCdbLength)
    return std::nullopt;
  if (cdb[0] != kOpReadSectors && cdb[0] != kOpWriteSectors)
    return std::nullopt;
  if (cdb[1] != 0 || cdb[6] != 0)
    return std::nullopt;
  const uint32_t sector = (uint32_t{cdb[2]} << 24) | (uint32_t{cdb[3]} << 16) |
                          (uint32_t{cdb[4]} << 8) | uint32_t{cdb[5]};
  const auto count = static_cast<uint16_t>((cdb[7] << 8) | cdb[8]);
  return SectorCdb{sector, count};
}

std::optional<SpiCdb> ParseSpiCdb(std::span<const uint8_t> cdb) {
  if (cdb.size() != kSpiCdbLength)
    return std::nullopt;
  if (cdb[0] != kOpSpiCommandOut && cdb[0] != kOpSpiCommandIn)
    return std::nullopt;
  const uint8_t n = cdb[1];
  if (n > kMaxSpiCommandBytes)
    return std::nullopt;
  if (cdb[2] != 0 || cdb[3] != 0 || !HasVendorBytes(cdb))
    return std::nullopt;
  if (!AllZero(cdb.subspan(8u + n)))
    return std::nullopt;
  const auto dataLength = static_cast<uint16_t>((cdb[4] << 8) | cdb[5]);
  return SpiCdb{cdb.subspan(8, n), dataLength};
}

}  // namespace kq
