#pragma once

#include <cstdint>

namespace kq {

// The controller reads every number of a command block most significant byte first.
inline void StoreBigEndian16(uint8_t* target, uint32_t value) {
  target[0] = static_cast<uint8_t>(value >> 8);
  target[1] = static_cast<uint8_t>(value);
}

inline void StoreBigEndian24(uint8_t* target, uint32_t value) {
  target[0] = static_cast<uint8_t>(value >> 16);
  target[1] = static_cast<uint8_t>(value >> 8);
  target[2] = static_cast<uint8_t>(value);
}

inline void StoreBigEndian32(uint8_t* target, uint32_t value) {
  target[0] = static_cast<uint8_t>(value >> 24);
  target[1] = static_cast<uint8_t>(value >> 16);
  target[2] = static_cast<uint8_t>(value >> 8);
  target[3] = static_cast<uint8_t>(value);
}

}  // namespace kq
