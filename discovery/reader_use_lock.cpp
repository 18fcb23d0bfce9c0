#include "discovery/reader_use_lock.h"

#include <cstdio>

namespace kq {
namespace {

// FNV-1a over the ID with ASCII letters folded, as instance IDs are compared without case.
uint64_t NameHash(std::u16string_view id) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char16_t unit : id) {
    if (unit >= u'a' && unit <= u'z')
      unit = static_cast<char16_t>(unit - u'a' + u'A');
    for (const uint8_t byte : {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)}) {
      hash ^= byte;
      hash *= 0x100000001b3ull;
    }
  }
  return hash;
}

}  // namespace

std::string ReaderUseLockName(std::u16string_view usbInstanceId) {
  char name[40];
  std::snprintf(name, sizeof name, "[Reader %016llx]",
                static_cast<unsigned long long>(NameHash(usbInstanceId)));
  return name;
}

ReaderUseLock::ReaderUseLock(NamedMutexFactory& mutexes, std::u16string_view usbInstanceId,
                             uint32_t timeoutMs)
    : mutex_(mutexes.OpenOrCreate(ReaderUseLockName(usbInstanceId))) {
  acquired_ = mutex_ != nullptr && mutex_->Wait(timeoutMs);
}

ReaderUseLock::~ReaderUseLock() {
  if (acquired_)
    mutex_->Release();
}

}  // namespace kq
