#pragma once

#include <map>
#include <string>

namespace kq {

// What a bug report tells of the computer it was made on: the operating system's name and
// version, the kernel's release (Linux) or the Windows build, and the processor architecture,
// by key: "os", "version", "kernel" or "build", "machine". Keys the platform cannot say are left
// out. Nothing about the user, the machine's name or its files.
std::map<std::string, std::string> ReadPlatformFacts();

}  // namespace kq
