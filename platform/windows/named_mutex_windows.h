#pragma once

#include <memory>
#include <string_view>

#include "ports/named_mutex.h"

namespace kq {

// Named mutexes of the Windows kernel in the global namespace ("Global\" before the name), so that
// the programs of every user and every session exclude each other. One that exists is opened with
// the rights to wait on it and release it, nothing more; a new one is made with rights that let
// every authenticated user of the computer do the same, so that the mutex one user's program made
// serves another's. Where the global namespace is closed to this run, the session's own namespace
// is used instead. A name with a backslash cannot be a kernel object's and is refused.
class KernelNamedMutexFactory final : public NamedMutexFactory {
 public:
  std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name) override;
};

}  // namespace kq
