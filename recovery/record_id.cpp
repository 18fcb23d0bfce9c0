#include "recovery/record_id.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace kq {

std::string NewRecordId() {
  static std::mutex lock;
  static std::random_device source;
  uint32_t value = 0;
  {
    std::lock_guard hold(lock);
    value = source();
  }
  char text[12];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace kq
