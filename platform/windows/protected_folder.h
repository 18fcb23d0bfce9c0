#pragma once

#include <string>

#include "platform/windows/unique_handle.h"

namespace kq {

// Whether a missing folder is made, or its absence is a failure.
enum class FolderMissing { kCreate, kFail };

// An opened folder of the tool's, or why there is none (a sentence for the user).
struct OpenedFolder {
  UniqueHandle handle;
  std::string error;
};

// Opens a folder that only the user, the system and the administrators may change. A missing one
// is made with that access list (OwnFolderSecurity), as are the missing folders above it; one
// that exists is refused when it is a reparse point (a junction or a link, which would lead
// elsewhere), no folder, or when anyone else may change it. The checks look at the opened handle,
// and the handle does not share deletion: while it is open the folder cannot be renamed, removed
// or replaced, so what was checked is what is used.
OpenedFolder OpenProtectedFolder(const std::wstring& path, FolderMissing missing);

// The same for the folder `name` inside an opened one, opened and made through the parent's
// handle; `path` names it in messages.
OpenedFolder OpenProtectedFolderIn(HANDLE parent, const std::wstring& name,
                                   const std::wstring& path, FolderMissing missing);

}  // namespace kq
