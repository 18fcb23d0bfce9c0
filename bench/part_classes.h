#pragma once

#include <cstdint>
#include <vector>

namespace kq::bench {

// One kind of reader the bench times: its controller's chip type and, for an SPI flash, the part
// table row of the flash (the row fixes page size, poll intervals and erase time).
struct PartClass {
  uint8_t chipType = 1;
  uint32_t flashRow = 0;

  bool flash() const { return chipType == 1; }
};

// The bytes an update writes: a part must hold them to be updated at all.
inline constexpr uint32_t kBenchedWriteBytes = 67584;

// Every distinct combination of page size and poll intervals (page program, read, status write,
// chip erase) in the part table, each as its first row that the tool's identification can pick
// and that holds the carried image (the tool refuses to write a larger image than its part), in
// table order; then sector storage.
std::vector<PartClass> BenchedPartClasses();

// Why a combination is not benched, by its first row.
struct UnbenchedCombination {
  uint32_t firstRow = 0;
  // No identification answer selects any of its rows (the tool takes such a flash for another
  // row); otherwise each row it can pick is smaller than the carried image.
  bool unreachable = true;
};
std::vector<UnbenchedCombination> UnbenchedCombinations();

}  // namespace kq::bench
