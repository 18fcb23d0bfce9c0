#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/named_mutex_linux.h"
#include "test_support.h"

namespace kq {
namespace {

// Waits that are expected to run out; short, since they only have to outlast a held lock.
constexpr uint32_t kShortWaitMs = 150;

class LockFileMutexTest : public ::testing::Test {
 protected:
  std::unique_ptr<NamedMutex> Open(std::string_view name = "[Device0000]") {
    auto mutex = factory.OpenOrCreate(name);
    EXPECT_NE(mutex, nullptr) << name;
    return mutex;
  }

  test::TempDirectory base;
  LockFileMutexFactory factory{base / "locks"};
};

TEST_F(LockFileMutexTest, ThreadsSharingOneHandleTakeTurns) {
  // Copies of a device record share one handle, so its threads meet on the same object.
  const auto mutex = Open();
  ASSERT_TRUE(mutex->Wait(0));
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = mutex->Wait(kShortWaitMs); }).join();
  EXPECT_FALSE(otherGotIt);

  bool waiterGotIt = false;
  std::thread waiter([&] {
    waiterGotIt = mutex->Wait(kMutexWaitMs);
    if (waiterGotIt)
      mutex->Release();
  });
  mutex->Release();
  waiter.join();
  EXPECT_TRUE(waiterGotIt);
  EXPECT_TRUE(mutex->Wait(0));
  mutex->Release();
}

TEST_F(LockFileMutexTest, ThreadsNeverHoldItTogether) {
  const auto shared = Open();
  const auto second = Open();
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<int> failedWaits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    NamedMutex* mutex = t % 2 == 0 ? shared.get() : second.get();
    threads.emplace_back([&, mutex] {
      for (int i = 0; i < 200; ++i) {
        if (!mutex->Wait(kMutexWaitMs)) {
          ++failedWaits;
          continue;
        }
        const int now = ++inside;
        int most = mostInside.load();
        while (now > most && !mostInside.compare_exchange_weak(most, now)) {
        }
        std::this_thread::yield();
        --inside;
        mutex->Release();
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mostInside.load(), 1);
  EXPECT_EQ(failedWaits.load(), 0);
}

TEST_F(LockFileMutexTest, HandlesOfOneNameShareTheLockAndOtherNamesDoNot) {
  const auto first = Open("[Device0000]");
  const auto second = Open("[Device0000]");
  const auto otherDevice = Open("[Device0001]");
  ASSERT_TRUE(first->Wait(0));
  EXPECT_FALSE(second->Wait(kShortWaitMs));
  EXPECT_TRUE(otherDevice->Wait(0));
  first->Release();
  EXPECT_TRUE(second->Wait(0));
  second->Release();
  otherDevice->Release();
}

TEST_F(LockFileMutexTest, SecondWaitOfTheHolderTimesOutAndKeepsItHeld) {
  const auto mutex = Open();
  const auto other = Open();
  ASSERT_TRUE(mutex->Wait(0));
  EXPECT_FALSE(mutex->Wait(kShortWaitMs));
  EXPECT_FALSE(other->Wait(0));
  mutex->Release();
  EXPECT_TRUE(other->Wait(0));
  other->Release();
}

TEST_F(LockFileMutexTest, OnlyTheHoldingThreadCanReleaseIt) {
  const auto mutex = Open();
  const auto other = Open();
  ASSERT_TRUE(mutex->Wait(0));
  std::thread([&] { mutex->Release(); }).join();
  EXPECT_FALSE(other->Wait(0));
  mutex->Release();
  EXPECT_TRUE(other->Wait(0));
  other->Release();
}

TEST_F(LockFileMutexTest, WaiterInAnotherProcessTimesOutThenGetsItOnRelease) {
  // The parent opens its handle before the fork, so the child inherits the parent's descriptor
  // and must still not share its lock.
  const auto mutex = Open();
  ASSERT_TRUE(mutex->Wait(0));
  test::Handshake toChild;
  test::Handshake toParent;
  const pid_t child = test::StartChild([&] {
    toChild.CloseWriting();
    toParent.CloseReading();
    const auto own = factory.OpenOrCreate("[Device0000]");
    if (own == nullptr)
      return 1;
    toParent.Send(own->Wait(kShortWaitMs) ? 'A' : 'T');
    if (toChild.Receive() != 'R')
      return 2;
    if (!own->Wait(kMutexWaitMs))
      return 3;
    own->Release();
    return 0;
  });
  ASSERT_GT(child, 0);
  toChild.CloseReading();
  toParent.CloseWriting();

  EXPECT_EQ(toParent.Receive(), 'T');
  mutex->Release();
  toChild.Send('R');
  EXPECT_EQ(test::WaitForChild(child), 0);
  EXPECT_TRUE(mutex->Wait(0));
  mutex->Release();
}

TEST_F(LockFileMutexTest, HolderProcessThatDiesReleasesIt) {
  const auto mutex = Open();
  test::Handshake toParent;
  const pid_t child = test::StartChild([&] {
    toParent.CloseReading();
    const auto own = factory.OpenOrCreate("[Device0000]");
    if (own == nullptr || !own->Wait(0))
      return 1;
    toParent.Send('H');
    pause();  // holds the lock until it is killed
    return 0;
  });
  ASSERT_GT(child, 0);
  toParent.CloseWriting();

  ASSERT_EQ(toParent.Receive(), 'H');
  EXPECT_FALSE(mutex->Wait(kShortWaitMs));
  kill(child, SIGKILL);
  EXPECT_EQ(test::WaitForChild(child), -1);
  EXPECT_TRUE(mutex->Wait(0));
  mutex->Release();
}

}  // namespace
}  // namespace kq
