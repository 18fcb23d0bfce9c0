#include "emulator/interrupted_operation.h"

#include <algorithm>

namespace kq {

namespace {

enum class SectorFate : uint8_t { kErased, kUntouched, kHalfErased };

}  // namespace

void LeaveProgramHalfDone(std::span<const uint8_t> before, std::span<uint8_t> programmed,
                          SplitMix64& random) {
  for (std::size_t i = 0; i < programmed.size(); ++i) {
    const auto cleared = static_cast<uint8_t>(before[i] & ~programmed[i]);
    programmed[i] = static_cast<uint8_t>(programmed[i] | (cleared & random.NextByte()));
  }
}

bool LeaveSectorHalfErased(std::span<const uint8_t> before, std::span<uint8_t> erased,
                           SplitMix64& random) {
  const auto fate = static_cast<SectorFate>(random.Below(3));
  if (fate == SectorFate::kErased)
    return false;
  if (fate == SectorFate::kUntouched) {
    std::copy(before.begin(), before.end(), erased.begin());
  } else {
    for (std::size_t i = 0; i < erased.size(); ++i)
      erased[i] = static_cast<uint8_t>(before[i] | random.NextByte());
  }
  return std::any_of(erased.begin(), erased.end(), [](uint8_t byte) { return byte != 0xFF; });
}

}  // namespace kq
