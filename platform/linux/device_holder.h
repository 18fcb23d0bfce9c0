#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kq {

// Another process that has the device node open, found through /proc/<pid>/fd; nothing when none
// is found (or this process may not look at the one that has it: only root sees every process's
// descriptors).
std::optional<pid_t> OtherProcessHolding(const std::string& devicePath);

}  // namespace kq
