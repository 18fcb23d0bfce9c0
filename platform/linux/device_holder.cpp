#include "platform/linux/device_holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace kq {
namespace {

bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool ProcessHolds(const std::string& process, dev_t device) {
  const std::string fds = "/proc/" + process + "/fd";
  DIR* listing = opendir(fds.c_str());
  if (listing == nullptr)
    return false;
  bool holds = false;
  while (const dirent* entry = readdir(listing)) {
    struct stat info {};
    const std::string fd = fds + "/" + entry->d_name;
    if (IsNumber(entry->d_name) && stat(fd.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
        info.st_rdev == device) {
      holds = true;
      break;
    }
  }
  closedir(listing);
  return holds;
}

}  // namespace

std::optional<pid_t> OtherProcessHolding(const std::string& devicePath) {
  struct stat node {};
  if (stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode))
    return std::nullopt;
  DIR* processes = opendir("/proc");
  if (processes == nullptr)
    return std::nullopt;
  std::optional<pid_t> holder;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(processes)) {
    if (!IsNumber(entry->d_name))
      continue;
    const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    if (pid != self && ProcessHolds(entry->d_name, node.st_rdev)) {
      holder = pid;
      break;
    }
  }
  closedir(processes);
  return holder;
}

}  // namespace kq
