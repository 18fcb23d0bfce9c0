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

// Every distinct combination of page size and poll intervals (page program, read, status write,
// chip erase) in the part table, each as its first row that the tool's identification can pick,
// in table order; then sector storage.
std::vector<PartClass> BenchedPartClasses();

// Rows that no identification answer selects (the tool takes such a flash for another row), whose
// combination has no other row: they cannot be benched.
std::vector<uint32_t> UnreachableCombinationRows();

}  // namespace kq::bench
