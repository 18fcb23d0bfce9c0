#pragma once

#include <memory>
#include <string_view>

#include "ports/named_mutex.h"

namespace kq {

// Named mutexes of the Windows kernel, shared by every process of the session under one name.
class KernelNamedMutexFactory final : public NamedMutexFactory {
 public:
  std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name) override;
};

}  // namespace kq
