#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kq {

// A mutex shared by name between the threads of this process and every running instance of the
// tool. Destroying the object closes the handle (it does not release a held lock on purpose:
// callers release what they acquired).
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  // Waits at most timeoutMs. True only when the wait completed and the caller now holds the
  // mutex; a time-out, an abandoned or a failed wait is false and leaves nothing to release.
  virtual bool Wait(uint32_t timeoutMs) = 0;
  virtual void Release() = 0;
};

class NamedMutexFactory {
 public:
  virtual ~NamedMutexFactory() = default;
  // Opens the mutex of that name with full access, or else creates it without initial owner;
  // null when neither works.
  virtual std::unique_ptr<NamedMutex> OpenOrCreate(std::string_view name) = 0;
};

inline constexpr uint32_t kMutexWaitMs = 5000;

}  // namespace kq
