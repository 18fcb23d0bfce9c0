#include "fuzz/support/scratch_directory.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace kq::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path BaseDirectory() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
}

// A real directory (not a link) that belongs to this user: only such a one is ever removed.
bool OwnDirectory(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

bool ProcessGone(std::string_view pidText) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  if (error != std::errc() || end != pidText.data() + pidText.size() || pid <= 0)
    return false;
  return kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveLeftovers(const fs::path& base, const std::string& prefix) {
  std::error_code error;
  for (fs::directory_iterator entry(base, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.starts_with(prefix) && ProcessGone(std::string_view(name).substr(prefix.size())) &&
        OwnDirectory(entry->path())) {
      std::error_code ignored;
      fs::remove_all(entry->path(), ignored);
    }
  }
}

fs::path MakeScratchDirectory(std::string_view purpose) {
  const fs::path base = BaseDirectory();
  const std::string prefix = "kq-fuzz-" + std::string(purpose) + "-";
  RemoveLeftovers(base, prefix);
  const fs::path directory = base / (prefix + std::to_string(getpid()));
  std::error_code ignored;
  if (OwnDirectory(directory))
    fs::remove_all(directory, ignored);  // left by an earlier process with this pid
  if (mkdir(directory.c_str(), 0700) != 0)
    std::abort();
  return directory;
}

}  // namespace

const fs::path& ScratchDirectory(std::string_view purpose) {
  static const fs::path directory = MakeScratchDirectory(purpose);
  return directory;
}

}  // namespace kq::fuzz
