#pragma once

#include <memory>
#include <string>

#include "ports/scsi_transport.h"

namespace kq {

// An exclusive lock on a file, shared with every other program that asks for it, held for as long
// as the object lives. It keeps other lockers out, not readers: the file's bytes stay readable.
// An emulated reader is claimed through the lock on its persist file, so the lock is a claim.
class FileLock : public DiskClaim {};

// The lock, never waited for: nothing when another program (or another lock of this one) holds
// it, or the file cannot be opened.
std::unique_ptr<FileLock> TryLockFile(const std::string& path);
// Whether the lock is held now (by anyone, this program's own locks included).
bool FileLocked(const std::string& path);

}  // namespace kq
