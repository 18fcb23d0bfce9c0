#include "emulator/in_process_named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kq {
namespace {

// Runs `body` on a thread of its own and waits for it to end.
template <typename Body>
void OnOtherThread(Body body) {
  std::thread other(body);
  other.join();
}

TEST(InProcessNamedMutexTest, ThreadsTakeTurns) {
  InProcessNamedMutexFactory factory;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  int counter = 0;
  auto work = [&] {
    const auto mutex = factory.OpenOrCreate("[Device0000]");
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(mutex->Wait(kMutexWaitMs));
      if (inside.fetch_add(1) != 0)
        overlapped = true;
      ++counter;
      inside.fetch_sub(1);
      mutex->Release();
    }
  };
  std::thread first(work);
  std::thread second(work);
  first.join();
  second.join();

  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 4000);
}

TEST(InProcessNamedMutexTest, WaiterTimesOutWhileAnotherThreadHoldsTheName) {
  InProcessNamedMutexFactory factory;
  const auto held = factory.OpenOrCreate("[Device check chip]");
  ASSERT_TRUE(held->Wait(0));

  OnOtherThread([&] {
    EXPECT_FALSE(factory.OpenOrCreate("[Device check chip]")->Wait(0));
    EXPECT_TRUE(factory.OpenOrCreate("[Device0000]")->Wait(0));
  });
  EXPECT_FALSE(held->Wait(0)) << "a second wait by the holder must not nest";

  held->Release();
  OnOtherThread([&] {
    const auto mutex = factory.OpenOrCreate("[Device check chip]");
    EXPECT_TRUE(mutex->Wait(0));
    mutex->Release();
  });
}

TEST(InProcessNamedMutexTest, OnlyTheHoldingThreadReleases) {
  InProcessNamedMutexFactory factory;
  const auto held = factory.OpenOrCreate("[Device0000]");
  ASSERT_TRUE(held->Wait(0));

  OnOtherThread([&] {
    const auto mutex = factory.OpenOrCreate("[Device0000]");
    mutex->Release();
    EXPECT_FALSE(mutex->Wait(0));
  });
  held->Release();
}

TEST(InProcessNamedMutexTest, MutexEndsWithItsLastHandle) {
  InProcessNamedMutexFactory factory;
  {
    const auto forgotten = factory.OpenOrCreate("[Device0000]");
    ASSERT_TRUE(forgotten->Wait(0));
    EXPECT_EQ(factory.OpenHandleCount(), 1u);
  }
  EXPECT_EQ(factory.OpenHandleCount(), 0u);

  OnOtherThread([&] { EXPECT_TRUE(factory.OpenOrCreate("[Device0000]")->Wait(0)); });
}

}  // namespace
}  // namespace kq
