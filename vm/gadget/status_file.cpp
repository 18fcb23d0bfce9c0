#include "vm/gadget/status_file.h"

#include <cstdio>
#include <fstream>

namespace kq::gadget {

void StatusFile::Set(const Values& values) {
  std::lock_guard hold(lock_);
  for (const auto& [key, value] : values) {
    bool known = false;
    for (auto& [k, v] : values_) {
      if (k == key) {
        v = value;
        known = true;
      }
    }
    if (!known)
      values_.emplace_back(key, value);
  }
  Write();
}

void StatusFile::Write() const {
  if (path_.empty())
    return;
  const std::string temporary = path_ + ".new";
  {
    std::ofstream file(temporary);
    for (const auto& [k, v] : values_)
      file << k << '=' << v << '\n';
  }
  std::rename(temporary.c_str(), path_.c_str());
}

}  // namespace kq::gadget
