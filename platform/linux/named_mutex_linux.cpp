#include "platform/linux/named_mutex_linux.h"

#include "platform/linux/private_directory.h"
#include "platform/linux/scoped_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kq {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kLockDirectoryName = "kq4806-fwupdate";
constexpr milliseconds kFirstPollPause{1};
constexpr milliseconds kLongestPollPause{20};

// The lock behind one lock file, shared by every handle of this process that opened it. The
// in-process part serialises the threads: they all share this one open file description, and
// flock() treats every holder of it as the same owner.
struct LockState {
  explicit LockState(ScopedFd lockFile) : file(std::move(lockFile)), creator(getpid()) {}

  const ScopedFd file;
  const pid_t creator;
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  std::thread::id holder;
};

// Lock states by the identity of their lock file, so that every handle of one name (by any
// path) meets the same state. A forked child must not reuse its parent's state: the inherited
// descriptor shares the parent's flock, so the child would see the parent's lock as its own.
class LockRegistry {
 public:
  static LockRegistry& Instance() {
    // Never destroyed: detached workers may still release a mutex while the process exits.
    static auto* registry = new LockRegistry;
    return *registry;
  }

  std::shared_ptr<LockState> Share(ScopedFd lockFile, const struct stat& info) {
    const std::lock_guard guard(mutex_);
    const Key key{info.st_dev, info.st_ino};
    if (auto existing = states_[key].lock(); existing && existing->creator == getpid()) {
      return existing;  // lockFile closes; the state's own descriptor stays
    }
    std::erase_if(states_, [](const auto& entry) { return entry.second.expired(); });
    auto state = std::make_shared<LockState>(std::move(lockFile));
    states_[key] = state;
    return state;
  }

 private:
  using Key = std::pair<dev_t, ino_t>;
  std::mutex mutex_;
  std::map<Key, std::weak_ptr<LockState>> states_;
};

class LockFileMutex final : public NamedMutex {
 public:
  explicit LockFileMutex(std::shared_ptr<LockState> state) : state_(std::move(state)) {}

  bool Wait(uint32_t timeoutMs) override {
    const auto deadline = SteadyClock::now() + milliseconds(timeoutMs);
    if (!AcquireInProcess(deadline))
      return false;
    if (AcquireFileLock(deadline))
      return true;
    ReleaseInProcess();
    return false;
  }

  void Release() override {
    {
      const std::lock_guard guard(state_->mutex);
      // Like a Windows mutex, only the owning thread can release it.
      if (!state_->held || state_->holder != std::this_thread::get_id())
        return;
      // The file lock goes first: once `held` clears, another thread may take the file lock
      // through the same descriptor, and a later unlock would drop it from under that thread.
      flock(state_->file.get(), LOCK_UN);
      state_->held = false;
    }
    state_->released.notify_all();
  }

 private:
  bool AcquireInProcess(SteadyClock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    if (!state_->released.wait_until(lock, deadline, [this] { return !state_->held; })) {
      return false;
    }
    state_->held = true;
    state_->holder = std::this_thread::get_id();
    return true;
  }

  void ReleaseInProcess() {
    {
      const std::lock_guard guard(state_->mutex);
      state_->held = false;
    }
    state_->released.notify_all();
  }

  // Other instances hold the file lock for the length of one device command; polling with
  // growing pauses keeps the wait bounded by the deadline without a helper thread.
  bool AcquireFileLock(SteadyClock::time_point deadline) {
    auto pause = kFirstPollPause;
    for (;;) {
      if (flock(state_->file.get(), LOCK_EX | LOCK_NB) == 0)
        return true;
      if (errno == EINTR)
        continue;
      if (errno != EWOULDBLOCK)
        return false;
      const auto now = SteadyClock::now();
      if (now >= deadline)
        return false;
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, kLongestPollPause);
    }
  }

  std::shared_ptr<LockState> state_;
};

}  // namespace

LockFileMutexFactory::LockFileMutexFactory()
    : directory_(DefaultLockDirectory(geteuid(), std::getenv("XDG_RUNTIME_DIR"))) {}

LockFileMutexFactory::LockFileMutexFactory(std::string directory)
    : directory_(WithoutTrailingSlashes(std::move(directory))) {}

std::unique_ptr<NamedMutex> LockFileMutexFactory::OpenOrCreate(std::string_view name) {
  if (!directory_ || directory_->empty())
    return nullptr;
  const ScopedFd directory = OpenPrivateDirectory(*directory_, geteuid());
  if (!directory)
    return nullptr;
  ScopedFd lockFile(openat(directory.get(), LockFileName(name).c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lockFile)
    return nullptr;
  struct stat info {};
  if (fstat(lockFile.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    return nullptr;
  }
  return std::make_unique<LockFileMutex>(LockRegistry::Instance().Share(std::move(lockFile), info));
}

std::optional<std::string> DefaultLockDirectory(uid_t effectiveUid, const char* xdgRuntimeDir) {
  if (effectiveUid == 0)
    return std::string("/run/") + kLockDirectoryName;
  if (xdgRuntimeDir == nullptr || xdgRuntimeDir[0] != '/')
    return std::nullopt;
  return WithoutTrailingSlashes(xdgRuntimeDir) + "/" + kLockDirectoryName;
}

std::string LockFileName(std::string_view mutexName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string fileName;
  for (const char c : mutexName) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-';
    if (kept) {
      fileName.push_back(c);
    } else {
      fileName.push_back('_');
      fileName.push_back(kHex[byte >> 4]);
      fileName.push_back(kHex[byte & 0x0F]);
    }
  }
  return fileName + ".lock";
}

}  // namespace kq
