#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kq::bench {

// One kind of reader the bench times: its controller's chip type and, for an SPI flash, the part
// table row of the flash (the row fixes page size, poll intervals and erase time).
struct PartClass {
  std::string_view name;
  uint8_t chipType = 1;
  uint32_t flashRow = 0;
};

// 256-, 128- and 32-byte pages, and sector storage.
std::vector<PartClass> BenchedPartClasses();

}  // namespace kq::bench
