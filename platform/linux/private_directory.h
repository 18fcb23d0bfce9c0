#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/scoped_fd.h"

namespace kq {

// Whether a missing directory is made (mode 0700), or its absence is a failure.
enum class WhenMissing { kCreate, kFail };

// Opens a directory that belongs to `owner` alone. A symbolic link in its place, a directory of
// someone else's, or one that group or others may write is refused (an invalid descriptor). The
// checks look at the opened descriptor, so nothing can be swapped in between the check and the
// use.
ScopedFd OpenPrivateDirectory(const std::string& path, uid_t owner,
                              WhenMissing missing = WhenMissing::kCreate);
// The same for a directory `name` inside an opened one.
ScopedFd OpenPrivateDirectoryAt(int parent, const std::string& name, uid_t owner,
                                WhenMissing missing = WhenMissing::kCreate);

// Makes the missing directories above `path` (mode 0700), as a user's state directory may be the
// first thing in ~/.local/state. False when one cannot be made.
bool MakeParentDirectories(const std::string& path);

// "dir/" would make the kernel follow a symbolic link named dir despite O_NOFOLLOW.
std::string WithoutTrailingSlashes(std::string path);

}  // namespace kq
