#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ports/named_mutex.h"

namespace kq {

// The name of a reader's use lock, from its USB device node: the same name in every process of
// the tool for the same reader in the same place.
std::string ReaderUseLockName(std::u16string_view usbInstanceId);

// Held by whoever reads or writes a reader's firmware storage (a check, an update) for the whole
// procedure, and taken briefly by discovery before it sends the reader anything: a discovery in
// another process or thread then leaves a reader that is being checked or updated alone instead
// of sending its identification commands in between, and a second check or update is told that
// the reader is busy instead of reading a half-written flash.
class ReaderUseLock {
 public:
  ReaderUseLock(NamedMutexFactory& mutexes, std::u16string_view usbInstanceId, uint32_t timeoutMs);
  ~ReaderUseLock();
  ReaderUseLock(const ReaderUseLock&) = delete;
  ReaderUseLock& operator=(const ReaderUseLock&) = delete;

  // False when someone else held it for the whole wait, or it could not be opened.
  bool acquired() const { return acquired_; }
  // Someone else holds it: it exists and the wait did not get it.
  bool heldElsewhere() const { return mutex_ != nullptr && !acquired_; }

 private:
  std::unique_ptr<NamedMutex> mutex_;
  bool acquired_ = false;
};

}  // namespace kq
