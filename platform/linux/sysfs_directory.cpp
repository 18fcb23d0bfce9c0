#include "platform/linux/sysfs_directory.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/linux/sysfs_names.h"

namespace kq::sysfs {

namespace fs = std::filesystem;

namespace {

// Attributes that discovery reads are a few characters long.
constexpr std::size_t kMaxAttributeLength = 256;

template <typename Keep>
std::vector<std::string> ListEntries(const fs::path& directory, Keep keep) {
  std::vector<std::string> names;
  if (!IsRealDirectory(directory))
    return names;
  std::error_code error;
  fs::directory_iterator entry(directory, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::string name = entry->path().filename().string();
    std::error_code statusError;
    const fs::file_status status = entry->symlink_status(statusError);
    if (!statusError && IsPlainName(name) && keep(status))
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsRealDirectory(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_directory(status);
}

std::vector<std::string> EntryNames(const fs::path& directory) {
  return ListEntries(directory, [](const fs::file_status&) { return true; });
}

std::vector<std::string> SubdirectoryNames(const fs::path& directory) {
  return ListEntries(directory, [](const fs::file_status& status) {
    return fs::is_directory(status);  // symlink_status: a link to a directory is no directory
  });
}

std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status))
    return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string text(kMaxAttributeLength, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  const std::size_t lineEnd = text.find_first_of("\r\n");
  if (lineEnd != std::string::npos)
    text.resize(lineEnd);
  return text;
}

}  // namespace kq::sysfs
