#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "emulator/storage_image.h"

// Real worker threads against the window's thread, with device notifications arriving from a
// thread of the platform's while the workers run. Built with -fsanitize=thread by scripts/tsan.sh.
namespace kq::testing {
namespace {

constexpr int kCheckPositions[] = {0, 10, 30, 55, 80, 100};
constexpr int kUpdatePositions[] = {0, 10, 40, 50, 60, 70, 80};

// A thread of the platform that posts device notifications to the window, one at a time, each
// once the window has handled the one before, until it is stopped.
class NotificationStream {
 public:
  explicit NotificationStream(AppTest& test) : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, &test] {
      DeviceChange change = DeviceChange::kArrived;
      while (!state->stop.load()) {
        const int posted = ++state->posted;
        test.window().Post([state, &test, change] {
          if (!state->stop.load())
            test.Notify(change);
          ++state->handled;
        });
        change = change == DeviceChange::kArrived ? DeviceChange::kRemoved : DeviceChange::kArrived;
        while (state->handled.load() < posted && !state->stop.load())
          std::this_thread::yield();
      }
    });
  }
  ~NotificationStream() { Stop(); }

  // Returns how many notifications the window handled.
  int Stop() {
    state_->stop = true;
    if (thread_.joinable())
      thread_.join();
    return state_->handled.load();
  }

 private:
  struct State {
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::atomic<int> handled{0};
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

class ThreadedRaceTest : public AppTest {
 public:
  void ReachUpdateOfferedThreaded(EmulatorSetup setup = OneReader(FirmwareChoice::Old())) {
    StartThreaded(setup);
    PumpUntilWorkerEnded();
    FireTimer(TIMER_REPORT);
    ASSERT_TRUE(window().Visible(kUpdate));
  }
  // Runs the hook once, at the first time the progress bar takes that position. The window
  // copies its progress hook before each call, so the mark lives outside it.
  void AtProgress(int wanted, std::function<void()> hook) {
    auto done = std::make_shared<bool>(false);
    window().onProgress = [wanted, hook = std::move(hook), done](int position) {
      if (position != wanted || *done)
        return;
      *done = true;
      hook();
    };
  }
};

TEST_F(ThreadedRaceTest, NotificationsDuringTheCheckStartNothing) {
  Create(OneReader(FirmwareChoice::Old()), {kLanguageEnglishUs, WorkerMode::kThreads});
  bool detectionArmed = true;
  AtProgress(55, [&] {
    Notify(DeviceChange::kRemoved);
    Notify(DeviceChange::kArrived);
    detectionArmed = window().TimerArmed(TIMER_DETECT);
  });
  NotificationStream stream(*this);
  dialog().OnInitDialog();
  PumpUntilWorkerEnded();
  stream.Stop();
  EXPECT_FALSE(detectionArmed);
  EXPECT_EQ(window().workersStarted, 1);
  EXPECT_EQ(window().progress.back(), 100);
  EXPECT_TRUE(window().TimerArmed(TIMER_REPORT));
  EXPECT_EQ(window().callsOffWindowThread, 0);
}

TEST_F(ThreadedRaceTest, NotificationsDuringTheUpdateStartNothing) {
  ReachUpdateOfferedThreaded();
  bool detectionArmed = true;
  AtProgress(50, [&] {
    Notify(DeviceChange::kRemoved);
    Notify(DeviceChange::kArrived);
    detectionArmed = window().TimerArmed(TIMER_DETECT);
  });
  NotificationStream stream(*this);
  dialog().OnUpdate();
  PumpUntilWorkerEnded();
  stream.Stop();
  EXPECT_FALSE(detectionArmed);
  EXPECT_EQ(window().workersStarted, 2);
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(window().boxes[0].text, "              アップデート完了");
  EXPECT_EQ(reader().RestartCount(), 1u);
  EXPECT_EQ(window().callsOffWindowThread, 0);
}

// Exit at every progress position of the check and of the update, with notifications arriving:
// the window ends only once the worker has, and the update is never cut off.
TEST_F(ThreadedRaceTest, ExitAtEveryStepEndsTheWindowAfterTheWorker) {
  for (const int position : kCheckPositions) {
    SCOPED_TRACE("check at " + std::to_string(position));
    Create(OneReader(FirmwareChoice::Old()), {kLanguageEnglishUs, WorkerMode::kThreads});
    AtProgress(position, [this] { dialog().OnCancel(); });
    NotificationStream stream(*this);
    dialog().OnInitDialog();
    window().PumpUntil([this] { return window().endResult.has_value(); });
    stream.Stop();
    EXPECT_FALSE(dialog().WorkerRunning());
    EXPECT_EQ(window().workersStarted, 1);
    EXPECT_EQ(window().progress.back(), 100) << "the check ran to its end";
  }
  for (const int position : kUpdatePositions) {
    SCOPED_TRACE("update at " + std::to_string(position));
    ReachUpdateOfferedThreaded();
    AtProgress(position, [this] { dialog().OnCancel(); });
    NotificationStream stream(*this);
    dialog().OnUpdate();
    window().PumpUntil([this] { return window().endResult.has_value(); });
    stream.Stop();
    EXPECT_FALSE(dialog().WorkerRunning());
    EXPECT_EQ(window().workersStarted, 2);
    EXPECT_EQ(reader().RestartCount(), 1u) << "the update ran to its end";
    EXPECT_EQ(window().boxes.back().text, "              アップデート完了");
  }
}

TEST_F(ThreadedRaceTest, UpdateClickedAtEveryStepOfTheCheckStartsNothing) {
  for (const int position : kCheckPositions) {
    SCOPED_TRACE("click at " + std::to_string(position));
    Create(OneReader(FirmwareChoice::Old()), {kLanguageEnglishUs, WorkerMode::kThreads});
    window().visible[kUpdate] = true;  // still shown from an earlier report
    AtProgress(position, [this] { dialog().OnUpdate(); });
    dialog().OnInitDialog();
    PumpUntilWorkerEnded();
    EXPECT_EQ(window().workersStarted, 1);
    EXPECT_EQ(reader().RestartCount(), 0u);

    FireTimer(TIMER_REPORT);
    dialog().OnUpdate();
    PumpUntilWorkerEnded();
    EXPECT_EQ(window().workersStarted, 2);
    EXPECT_EQ(window().boxes.back().text, "              アップデート完了");
  }
}

// The power goes off in the middle of the write; the reader returns later (from the platform's
// thread). The check finds no signature but the journal of the update, the report offers to
// finish it, and the update restores the reader with its own configuration block.
TEST_F(ThreadedRaceTest, PowerCutDuringTheWriteThenReplugRestoresTheReader) {
  // A serial number of its own: the built-in configuration block carries a different one.
  EmulatorSetup setup = OneReader(FirmwareChoice::Old());
  setup.readers[0].serial = "QUINTRELMP000000042";
  ReachUpdateOfferedThreaded(setup);
  const std::vector<uint8_t> before = ReadWholeStorage(reader());
  AtProgress(40, [this] { reader().CutPowerAfterCommands(reader().CommandsReceived() + 100); });
  dialog().OnUpdate();
  PumpUntilWorkerEnded();
  ASSERT_EQ(window().boxes.back().text, "NG");
  EXPECT_FALSE(reader().Powered());

  std::thread([this] { reader().Replug(); }).join();
  window().DispatchQueued();
  const std::size_t boxesBefore = window().boxes.size();
  FireTimer(TIMER_DETECT);
  PumpUntilWorkerEnded();
  FireTimer(TIMER_REPORT);
  EXPECT_EQ(window().boxes.size(), boxesBefore);  // no "The chip is new."
  EXPECT_EQ(window().Text(kStatus), Message(msg::kInterruptedUpdate));
  ASSERT_TRUE(window().Visible(kUpdate));
  ASSERT_TRUE(window().Enabled(kUpdate));

  dialog().OnUpdate();
  PumpUntilWorkerEnded();
  EXPECT_EQ(window().boxes.back().text, "              アップデート完了");
  const std::vector<uint8_t> after = ReadWholeStorage(reader());
  // The reader's own configuration block, with the new page counts in bytes 10-13.
  ASSERT_GE(after.size(), 512u);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 10, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 14, before.begin() + 512, after.begin() + 14));

  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  PumpUntilWorkerEnded();
  FireTimer(TIMER_REPORT);
  EXPECT_EQ(window().Text(kStatus), Message(msg::kUpToDate));
  EXPECT_EQ(window().callsOffWindowThread, 0);
}

}  // namespace
}  // namespace kq::testing
