#include "platform/windows/relative_files.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kq {
namespace {

// A counted name for the native calls; it points into `name`, which must outlive it.
UNICODE_STRING CountedName(std::wstring_view name) {
  UNICODE_STRING counted{};
  counted.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  counted.MaximumLength = counted.Length;
  counted.Buffer = const_cast<wchar_t*>(name.data());
  return counted;
}

// Longer names do not fit the counted string's 16-bit length; no record name comes near.
constexpr std::size_t kLongestName = 32767;

}  // namespace

UniqueHandle OpenInFolder(HANDLE folder, std::wstring_view name, const RelativeOpen& how,
                          DWORD& error) {
  if (name.empty() || name.size() > kLongestName) {
    error = ERROR_INVALID_NAME;
    return UniqueHandle();
  }
  UNICODE_STRING counted = CountedName(name);
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, folder, how.security);
  IO_STATUS_BLOCK status{};
  HANDLE opened = nullptr;
  const NTSTATUS result = NtCreateFile(
      &opened, how.access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
      how.share, how.disposition,
      how.options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (!NT_SUCCESS(result)) {
    error = RtlNtStatusToDosError(result);
    return UniqueHandle();
  }
  error = ERROR_SUCCESS;
  return UniqueHandle(opened);
}

DWORD RenameInFolder(HANDLE file, HANDLE folder, std::wstring_view newName, bool replace) {
  if (newName.empty() || newName.size() > kLongestName)
    return ERROR_INVALID_NAME;
  const std::size_t nameBytes = newName.size() * sizeof(wchar_t);
  const std::size_t size = std::max(sizeof(FILE_RENAME_INFORMATION),
                                    offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes);
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = replace;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(rename->FileName, newName.data(), nameBytes);
  IO_STATUS_BLOCK status{};
  const NTSTATUS result =
      NtSetInformationFile(file, &status, rename, static_cast<ULONG>(size), FileRenameInformation);
  return NT_SUCCESS(result) ? ERROR_SUCCESS : RtlNtStatusToDosError(result);
}

bool RemoveWhenClosed(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace kq
