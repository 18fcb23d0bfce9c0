#pragma once

#include <optional>

#include "app/program_version.h"
#include "platform/windows/win32_api.h"

namespace kq {

// The file version in the version resource of a module's file (by default the program's).
class ModuleVersionSource final : public ProgramVersionSource {
 public:
  explicit ModuleVersionSource(HMODULE module = nullptr)
      : module_(module != nullptr ? module : GetModuleHandleW(nullptr)) {}
  std::optional<FileVersion> ReadFileVersion() const override;

 private:
  HMODULE module_;
};

// The fixed file information of the version resource in the file at `path`.
std::optional<FileVersion> ReadFileVersionOf(const std::wstring& path);

}  // namespace kq
