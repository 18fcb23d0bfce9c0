#include "app/program_version.h"

#include <cstdio>

namespace kq {

bool GetProgramVersion(const ProgramVersionSource& source, std::string& text) {
  if (const std::optional<FileVersion> version = source.ReadFileVersion()) {
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%d.%d.%d.%d",
                  static_cast<int>(version->mostSignificant >> 16),
                  static_cast<int>(version->mostSignificant & 0xFFFF),
                  static_cast<int>(version->leastSignificant >> 16),
                  static_cast<int>(version->leastSignificant & 0xFFFF));
    text = formatted;
  }
  return !text.empty();
}

}  // namespace kq
