#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/named_mutex.h"

namespace kq {

// Named mutexes built from an in-process lock per name and an flock() on a lock file, so that
// the threads of this process and every running instance of the tool take turns. A process
// that dies while holding one releases it with its last file descriptor.
//
// The lock files live in a directory that only the tool's user can write; a directory that is
// a symbolic link, belongs to someone else or is writable by group or others is refused, and so
// is a lock file that is not a regular file of ours. Refusal makes OpenOrCreate return null.
class LockFileMutexFactory final : public NamedMutexFactory {
 public:
  // Lock files in the tool's directory for the current user (see DefaultLockDirectory); every
  // OpenOrCreate fails when there is none.
  LockFileMutexFactory();
  // Lock files in `directory`, which is created with mode 0700 when it is missing.
  explicit LockFileMutexFactory(std::string directory);

  std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name) override;

  const std::optional<std::string>& Directory() const { return directory_; }

 private:
  std::optional<std::string> directory_;
};

// The lock directory of the user `effectiveUid`: /run/kq4806-fwupdate for root, else
// kq4806-fwupdate inside the user's runtime directory. Nothing when a non-root user has no
// usable runtime directory (unset, empty or relative): a shared place such as /tmp would let
// other users plant or hold the lock files.
std::optional<std::string> DefaultLockDirectory(uid_t effectiveUid, const char* xdgRuntimeDir);

// The file name of a mutex's lock file. Letters, digits and '-' stay; every other byte becomes
// '_' and two hex digits, so distinct names never share a file and no name can leave the
// directory.
std::string LockFileName(std::string_view mutexName);

}  // namespace kq
