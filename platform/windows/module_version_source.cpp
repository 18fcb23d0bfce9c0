#include "platform/windows/module_version_source.h"

#include <memory>
#include <new>

#include "platform/windows/module_file_name.h"

namespace kq {

std::optional<FileVersion> ReadFileVersionOf(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0)
    return std::nullopt;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block)
    return std::nullopt;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.get()))
    return std::nullopt;
  void* fixed = nullptr;
  UINT fixedLength = 0;
  if (!VerQueryValueW(block.get(), L"\\", &fixed, &fixedLength) || fixed == nullptr ||
      fixedLength < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return FileVersion{info->dwFileVersionMS, info->dwFileVersionLS};
}

std::optional<FileVersion> ModuleVersionSource::ReadFileVersion() const {
  const std::optional<std::wstring> path = ModuleFileName(module_);
  if (!path)
    return std::nullopt;
  return ReadFileVersionOf(*path);
}

}  // namespace kq
