#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/file_lock.h"
#include "platform/linux/scoped_fd.h"

namespace kq {
namespace {

// flock() locks belong to the open file: a second open of the file, in this process or another,
// is kept out until this one closes.
class FlockLock final : public FileLock {
 public:
  explicit FlockLock(ScopedFd file) : file_(std::move(file)) {}

 private:
  ScopedFd file_;
};

ScopedFd OpenForLocking(const std::string& path) {
  return ScopedFd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

bool Flock(int fd, int operation) {
  int result = 0;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::unique_ptr<FileLock> TryLockFile(const std::string& path) {
  ScopedFd file = OpenForLocking(path);
  if (!file || !Flock(file.get(), LOCK_EX | LOCK_NB))
    return nullptr;
  return std::make_unique<FlockLock>(std::move(file));
}

bool FileLocked(const std::string& path) {
  const ScopedFd file = OpenForLocking(path);
  if (!file)
    return false;
  if (!Flock(file.get(), LOCK_SH | LOCK_NB))
    return errno == EWOULDBLOCK;
  Flock(file.get(), LOCK_UN);
  return false;
}

}  // namespace kq
