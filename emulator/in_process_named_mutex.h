#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "ports/named_mutex.h"

namespace kq {

class InProcessMutexRegistry;

// Named mutexes shared by name between the threads of this process: every handle opened with
// the same name (from the same factory) refers to one mutex, which lives as long as a handle to
// it is open, as a platform's named mutex does. The holding thread owns it: only that thread's
// Release frees it, and closing a handle does not. It is not recursive: a second Wait by the
// holder waits like anyone else's, so code that nests its waits fails here instead of only on
// platforms whose locks do not nest. Safe to use from any thread.
class InProcessNamedMutexFactory final : public NamedMutexFactory {
 public:
  InProcessNamedMutexFactory();
  ~InProcessNamedMutexFactory() override;
  InProcessNamedMutexFactory(const InProcessNamedMutexFactory&) = delete;
  InProcessNamedMutexFactory& operator=(const InProcessNamedMutexFactory&) = delete;

  // Never null.
  std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name) override;

  // Handles of this factory that are open now, over all names.
  std::size_t OpenHandleCount() const;

  // One factory for the whole process, for hosts that stand in for several running instances.
  static InProcessNamedMutexFactory& ProcessWide();

 private:
  std::shared_ptr<InProcessMutexRegistry> registry_;
};

}  // namespace kq
