#pragma once

#include "ports/named_mutex.h"

namespace kq {

// Holds a reader's command mutex for one scope. The wait lasts at most kMutexWaitMs; only a
// completed wait counts as acquired, and only an acquired mutex is released again, so a
// time-out, an abandoned wait or a missing handle never releases a lock someone else holds.
class MutexHold {
 public:
  explicit MutexHold(NamedMutex* mutex)
      : mutex_(mutex), acquired_(mutex != nullptr && mutex->Wait(kMutexWaitMs)) {}
  ~MutexHold() {
    if (acquired_)
      mutex_->Release();
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

  bool acquired() const { return acquired_; }

 private:
  NamedMutex* mutex_;
  bool acquired_;
};

}  // namespace kq
