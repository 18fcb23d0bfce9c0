#include "platform/windows/windows_clock.h"

#include "platform/windows/win32_api.h"

#include <mmsystem.h>

#include <cstdint>

#include "platform/windows/unique_handle.h"

namespace kq {
namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which not every SDK's headers define.
constexpr DWORD kHighResolutionTimer = 0x00000002;

constexpr UINT kRaisedTimerResolutionMs = 1;

// The timer one thread sleeps on: made at the thread's first sleep, closed when the thread ends.
class ThreadSleepTimer {
 public:
  ThreadSleepTimer()
      : timer_(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS)) {
    if (timer_)
      return;
    // Windows before 10 1803 refuses the flag: an ordinary timer fires on the system tick, so
    // the tick is made 1 ms for as long as this thread lives.
    raised_ = timeBeginPeriod(kRaisedTimerResolutionMs) == TIMERR_NOERROR;
    timer_ = UniqueHandle(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  }
  ~ThreadSleepTimer() {
    if (raised_)
      timeEndPeriod(kRaisedTimerResolutionMs);
  }
  ThreadSleepTimer(const ThreadSleepTimer&) = delete;
  ThreadSleepTimer& operator=(const ThreadSleepTimer&) = delete;

  void Sleep(uint64_t microseconds) {
    if (microseconds == 0)
      return;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(microseconds * 10);  // negative: relative, 100 ns units
    if (timer_ && SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer_.get(), INFINITE) == WAIT_OBJECT_0) {
      return;
    }
    ::Sleep(static_cast<DWORD>((microseconds + 999) / 1000));  // rounded up, never shorter
  }

 private:
  UniqueHandle timer_;
  bool raised_ = false;
};

void SleepOnThreadTimer(uint64_t microseconds) {
  thread_local ThreadSleepTimer timer;
  timer.Sleep(microseconds);
}

}  // namespace

void WindowsClock::SleepMs(uint32_t milliseconds) {
  SleepOnThreadTimer(uint64_t{milliseconds} * 1000);
}

void WindowsClock::SleepUs(uint32_t microseconds) {
  SleepOnThreadTimer(microseconds);
}

double WindowsClock::NowMs() const {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace kq
