#include "bench/part_classes.h"

namespace kq::bench {

std::vector<PartClass> BenchedPartClasses() {
  return {
      {"SPI flash, 256-byte pages", 1, 61},
      {"SPI flash, 128-byte pages", 1, 17},
      {"SPI flash, 32-byte pages", 1, 0},
      {"sector storage", 2, 0},
  };
}

}  // namespace kq::bench
