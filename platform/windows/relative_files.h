#pragma once

#include <string_view>

#include "platform/windows/unique_handle.h"

namespace kq {

// Files reached through the handle of an opened folder rather than by a path, so that nothing
// along a path can be swapped between a check and the use. The Win32 calls take only paths; the
// native calls of ntdll take a folder's handle and a name in it.

// How to open a name in a folder: the access, the sharing, whether it is opened or made (FILE_OPEN,
// FILE_CREATE, FILE_OPEN_IF) and the native options (FILE_NON_DIRECTORY_FILE, FILE_WRITE_THROUGH,
// ...). A reparse point is never followed: the point itself is opened. The handle does synchronous
// I/O, as a Win32 handle does.
struct RelativeOpen {
  ACCESS_MASK access = 0;
  ULONG share = 0;
  ULONG disposition = 0;
  ULONG options = 0;
  // The rights of what is made, or null for those it inherits.
  PSECURITY_DESCRIPTOR security = nullptr;
};

// Opens or makes `name` in the folder. The handle, or none and the Windows error in `error`
// (ERROR_ALREADY_EXISTS when FILE_CREATE finds the name taken).
UniqueHandle OpenInFolder(HANDLE folder, std::wstring_view name, const RelativeOpen& how,
                          DWORD& error);

// Gives the opened file (its handle holds DELETE) the name `newName` in the folder; a file of that
// name is replaced only when `replace` is set. The Windows error, or 0; ERROR_ALREADY_EXISTS when
// the name is taken and not replaced.
DWORD RenameInFolder(HANDLE file, HANDLE folder, std::wstring_view newName, bool replace);

// Marks the opened file (its handle holds DELETE) for removal once its last handle is closed.
bool RemoveWhenClosed(HANDLE file);

}  // namespace kq
