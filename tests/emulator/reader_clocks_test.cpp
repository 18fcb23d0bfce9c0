#include "emulator/reader_clocks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "emulator_test_support.h"

namespace kq::test {
namespace {

// Two readers' clocks as their controllers move them, and real time as the pacing sleeps it.
class ReaderClocksTest : public ::testing::Test {
 protected:
  // A command that takes `ms` on the reader, sent from the calling thread.
  void Command(VirtualClock& reader, double ms) {
    reader.Advance(ms);
    clocks_.CommandDone(reader);
  }
  // Runs `work` on a thread of its own, to its end.
  template <typename Work>
  static void OnThread(Work work) {
    std::thread(work).join();
  }

  VirtualClock unbound_;
  ManualClock real_;
  ReaderClocks clocks_{unbound_, real_};
  VirtualClock& a_ = clocks_.AddReader();
  VirtualClock& b_ = clocks_.AddReader();
};

TEST_F(ReaderClocksTest, EachReaderWaitsOnlyForItsOwnTime) {
  Command(a_, 0.125);  // the first commands only set where the clocks meet
  Command(b_, 0.125);
  EXPECT_TRUE(real_.sleeps.empty());

  // Two threads alternating 10 ms commands to their readers: each waits out its own reader's
  // time, during which the other reader's command has taken its time as well.
  for (int round = 0; round < 3; ++round) {
    Command(a_, 10);
    Command(b_, 10);
  }
  EXPECT_EQ(real_.sleeps, (std::vector<uint32_t>{10, 10, 10}));
  EXPECT_EQ(real_.nowMs, 30) << "one shared clock would have taken 60 ms";

  Command(b_, 2000);  // reader B's chip erase, as its thread polls it
  Command(a_, 5);
  EXPECT_EQ(real_.sleeps, (std::vector<uint32_t>{10, 10, 10, 2000}))
      << "reader A's command ran while B's thread waited";
}

TEST_F(ReaderClocksTest, APauseCountsForTheReaderTheThreadLastSentACommandTo) {
  double seenByA = 0;
  OnThread([&] {
    Command(a_, 0.125);
    clocks_.SleepMs(7);
    seenByA = clocks_.NowMs();
  });
  OnThread([&] {
    Command(a_, 0.125);
    Command(b_, 0.125);  // the thread has moved on to reader B
    clocks_.SleepUs(500);
  });
  EXPECT_DOUBLE_EQ(seenByA, 7.125);
  EXPECT_EQ(real_.sleeps, (std::vector<uint32_t>{7})) << "the pause is waited out for real";
  EXPECT_DOUBLE_EQ(a_.NowMs(), 7.25);
  EXPECT_DOUBLE_EQ(b_.NowMs(), 0.625);

  // A thread that has sent nothing, or only to a clock that is no reader's, has its own time.
  VirtualClock elsewhere;
  clocks_.CommandDone(elsewhere);
  clocks_.SleepMs(3);
  EXPECT_DOUBLE_EQ(clocks_.NowMs(), 3);
  EXPECT_DOUBLE_EQ(unbound_.NowMs(), 3);
  EXPECT_DOUBLE_EQ(a_.NowMs(), 7.25);
  EXPECT_DOUBLE_EQ(b_.NowMs(), 0.625);
}

}  // namespace
}  // namespace kq::test
