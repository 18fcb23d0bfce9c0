#pragma once

#include <cstdint>

namespace kq {

// Pseudo-random numbers that depend on the seed alone, the same on every platform and standard
// library (the splitmix64 generator), so that a seeded fault leaves the same bits every time it
// is replayed. Not for anything that must be hard to guess.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    uint64_t mixed = state_;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    return mixed ^ (mixed >> 31);
  }
  uint8_t NextByte() { return static_cast<uint8_t>(Next() >> 56); }
  // A number from 0 to bound - 1; bound must not be 0. The bounds used here are small, so the
  // bias of the remainder does not matter.
  uint64_t Below(uint64_t bound) { return Next() % bound; }

 private:
  uint64_t state_;
};

}  // namespace kq
