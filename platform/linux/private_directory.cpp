#include "platform/linux/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>

namespace kq {
namespace {

bool IsPrivateTo(const struct stat& info, uid_t owner) {
  return S_ISDIR(info.st_mode) && info.st_uid == owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A new directory's entry only survives a power cut once its parent is synced.
void SyncParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  const ScopedFd directory(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory)
    fsync(directory.get());
}

ScopedFd CheckedDirectory(ScopedFd directory, bool created, uid_t owner) {
  if (!directory)
    return ScopedFd();
  if (created)
    fchmod(directory.get(), 0700);  // a strict umask may have taken the search bit
  struct stat info {};
  if (fstat(directory.get(), &info) != 0 || !IsPrivateTo(info, owner))
    return ScopedFd();
  return directory;
}

}  // namespace

ScopedFd OpenPrivateDirectory(const std::string& path, uid_t owner, WhenMissing missing) {
  const std::string plain = WithoutTrailingSlashes(path);
  const bool created = missing == WhenMissing::kCreate && mkdir(plain.c_str(), 0700) == 0;
  if (!created && missing == WhenMissing::kCreate && errno != EEXIST)
    return ScopedFd();
  if (created && plain.find('/') != std::string::npos)
    SyncParentOf(plain);
  return CheckedDirectory(
      ScopedFd(open(plain.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), created,
      owner);
}

ScopedFd OpenPrivateDirectoryAt(int parent, const std::string& name, uid_t owner,
                                WhenMissing missing) {
  const bool created = missing == WhenMissing::kCreate && mkdirat(parent, name.c_str(), 0700) == 0;
  if (!created && missing == WhenMissing::kCreate && errno != EEXIST)
    return ScopedFd();
  if (created)
    fsync(parent);  // the new directory's entry must survive a power cut too
  return CheckedDirectory(
      ScopedFd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
      created, owner);
}

bool MakeParentDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (mkdir(directory.c_str(), 0700) == 0) {
      SyncParentOf(directory);
      continue;
    }
    if (errno != EEXIST)
      return false;
  }
  return true;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace kq
