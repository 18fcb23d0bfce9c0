#include "platform/linux/sysfs_confined_root.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/linux/sysfs_names.h"

namespace kq::sysfs {

namespace fs = std::filesystem;

namespace {

// Pushes the components of `path` so that the first one is popped first.
void PushComponents(const fs::path& path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (const fs::path& part : path) {
    if (!part.empty() && part != "/")
      parts.push_back(part.string());
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// `path` without the leading `base` components, or nothing when it does not start with them.
std::optional<fs::path> WithoutPrefix(const fs::path& path, const fs::path& base) {
  auto [inBase, inPath] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  if (inBase != base.end())
    return std::nullopt;
  fs::path rest;
  for (; inPath != path.end(); ++inPath)
    rest /= *inPath;
  return rest;
}

}  // namespace

ConfinedRoot::ConfinedRoot(const fs::path& root) {
  std::error_code error;
  root_ = fs::canonical(root, error);
  if (error) {
    root_ = root.lexically_normal();
    return;
  }
  usable_ = fs::is_directory(root_, error);
}

std::optional<fs::path> ConfinedRoot::Resolve(const fs::path& relative) const {
  if (!usable_ || relative.is_absolute())
    return std::nullopt;
  std::vector<std::string> pending;
  PushComponents(relative, pending);
  fs::path current = root_;
  int depth = 0;  // components below the root; ".." at depth 0 would leave it
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".")
      continue;
    if (part == "..") {
      if (depth == 0)
        return std::nullopt;
      current = current.parent_path();
      --depth;
      continue;
    }
    const fs::path next = current / part;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(next, error);
    if (error || !fs::exists(status))
      return std::nullopt;
    if (fs::is_symlink(status)) {
      if (++links > kMaxLinks)
        return std::nullopt;
      const fs::path target = fs::read_symlink(next, error);
      if (error || target.empty())
        return std::nullopt;
      if (target.is_absolute()) {
        // An absolute target is followed only when it names a place inside the root.
        const auto inside = InsideRoot(target.lexically_normal());
        if (!inside)
          return std::nullopt;
        current = root_;
        depth = 0;
        PushComponents(*inside, pending);
      } else {
        PushComponents(target, pending);
      }
      continue;
    }
    if (!pending.empty() && !fs::is_directory(status))
      return std::nullopt;
    current = next;
    ++depth;
  }
  return current;
}

std::optional<std::string> ConfinedRoot::RelativeToDevices(const fs::path& physical) const {
  const auto rest = WithoutPrefix(physical, DevicesDirectory());
  if (!rest || rest->empty())
    return std::nullopt;
  std::string relative;
  for (const fs::path& part : *rest) {
    const std::string name = part.string();
    if (!IsPlainName(name))
      return std::nullopt;
    if (!relative.empty())
      relative += '/';
    relative += name;
  }
  return relative;
}

std::optional<fs::path> ConfinedRoot::InsideRoot(const fs::path& absolute) const {
  return WithoutPrefix(absolute, root_);
}

}  // namespace kq::sysfs
