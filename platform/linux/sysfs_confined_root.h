#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kq::sysfs {

// A directory tree that is read only inside its root. Links are resolved by hand, one path
// component at a time, so that a link leading out of the root is noticed before anything
// outside is touched; a link that dangles or loops simply resolves to nothing.
class ConfinedRoot {
 public:
  // Links taken while resolving one path, as many as the kernel allows (ELOOP).
  static constexpr int kMaxLinks = 40;

  explicit ConfinedRoot(const std::filesystem::path& root);

  // False when the root is not a directory.
  bool Usable() const { return usable_; }
  const std::filesystem::path& Path() const { return root_; }
  std::filesystem::path DevicesDirectory() const { return root_ / "devices"; }

  // The physical path of `relative` (taken from the root) with every link resolved. Nothing
  // when the path is absolute, a step would leave the root, a step is missing, a step other
  // than the last is not a directory, or more than kMaxLinks links are taken.
  std::optional<std::filesystem::path> Resolve(const std::filesystem::path& relative) const;

  // A physical path below <root>/devices written relative to it ("pci0000:00/usb1/1-2").
  // Nothing for a path outside, for <root>/devices itself, or for a path with a component that
  // cannot appear in an instance ID.
  std::optional<std::string> RelativeToDevices(const std::filesystem::path& physical) const;

 private:
  std::optional<std::filesystem::path> InsideRoot(const std::filesystem::path& absolute) const;

  std::filesystem::path root_;
  bool usable_ = false;
};

}  // namespace kq::sysfs
