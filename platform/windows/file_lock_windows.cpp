#include "platform/common/file_lock.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

// Windows locks byte ranges and enforces them on reads and writes: a range far beyond the end of
// the file is locked instead, which keeps other lockers out and every reader of the bytes in.
constexpr DWORD kLockOffsetHigh = 0x40000000;

class RangeLock final : public FileLock {
 public:
  explicit RangeLock(UniqueHandle file) : file_(std::move(file)) {}
  ~RangeLock() override {
    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(file_.get(), 0, 1, 0, &where);
  }

 private:
  UniqueHandle file_;
};

UniqueHandle OpenForLocking(const std::string& path) {
  return UniqueHandle(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool LockRange(HANDLE file, DWORD flags) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

}  // namespace

std::unique_ptr<FileLock> TryLockFile(const std::string& path) {
  UniqueHandle file = OpenForLocking(path);
  if (!file || !LockRange(file.get(), LOCKFILE_EXCLUSIVE_LOCK))
    return nullptr;
  return std::make_unique<RangeLock>(std::move(file));
}

bool FileLocked(const std::string& path) {
  UniqueHandle file = OpenForLocking(path);
  if (!file)
    return false;
  if (!LockRange(file.get(), 0))
    return true;
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(file.get(), 0, 1, 0, &where);
  return false;
}

}  // namespace kq
