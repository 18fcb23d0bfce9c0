#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kq::sysfs {

// Reading sysfs directories without following links: device directories nest as real
// directories, and everything else (driver, subsystem, port links) is left alone.

// Whether `path` is a directory itself, not a link to one.
bool IsRealDirectory(const std::filesystem::path& path);

// Names of the entries of `directory` that may appear in an instance ID (see IsPlainName),
// sorted by byte value. Empty when the directory cannot be read or is a link; the steps before
// it are the caller's to check (a path built from resolved or real directories).
std::vector<std::string> EntryNames(const std::filesystem::path& directory);

// The same, restricted to entries that are real directories.
std::vector<std::string> SubdirectoryNames(const std::filesystem::path& directory);

// The first line of a small attribute file, without its line end. Nothing unless `path` is a
// regular file (a FIFO or device planted in the tree would block or misbehave when opened).
std::optional<std::string> ReadAttribute(const std::filesystem::path& path);

}  // namespace kq::sysfs
