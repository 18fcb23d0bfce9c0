#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kq {

// The file version of the program's version resource as the platform keeps it: two 32-bit words,
// each holding two 16-bit numbers, the high half first.
struct FileVersion {
  uint32_t mostSignificant = 0;
  uint32_t leastSignificant = 0;
};

// Where the program's own file version comes from: the version resource of the program file on
// Windows, the build's version elsewhere.
class ProgramVersionSource {
 public:
  virtual ~ProgramVersionSource() = default;
  // Nothing when the program's path, its version information or the fixed part of that
  // information cannot be read.
  virtual std::optional<FileVersion> ReadFileVersion() const = 0;
};

// Fills text with the file version as four dot-separated numbers ("1.0.2.16"). The caller passes
// an empty text; on failure it is left as passed. True when the text is non-empty afterwards.
bool GetProgramVersion(const ProgramVersionSource& source, std::string& text);

}  // namespace kq
