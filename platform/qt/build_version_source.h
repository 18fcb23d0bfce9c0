#pragma once

#include "app/program_version.h"

namespace kq {

// The program's version on a platform without version resources: the version the program was
// built as (the project's version), in the file-version words the window logic reads.
class BuildVersionSource final : public ProgramVersionSource {
 public:
  std::optional<FileVersion> ReadFileVersion() const override;
};

}  // namespace kq
