#include <gtest/gtest.h>

#include <memory>

#include "app_fixture.h"

namespace kq::testing {
namespace {

// The reader's disk, held by another program while `held` says so: the tool's claim is refused
// as the kernel's exclusive open would refuse it.
class ReaderUsedElsewhere : public AppTest {
 protected:
  void StartWithReaderHeld() {
    Create(OneReader(FirmwareChoice::Old()), {});
    system().transport().SetClaimHooks(
        0, {[held = held_](ClaimRefusal& refusal) -> std::unique_ptr<DiskClaim> {
              if (!*held)
                return std::make_unique<DiskClaim>();
              refusal.busy = true;
              return nullptr;
            },
            [held = held_] { return *held; }});
    dialog().OnInitDialog();
    window().RunWorkers();
  }
  void Release() { *held_ = false; }
  std::string InUseAnd(MessageId next) {
    return Message(msg::kReaderInUse) + "\r\n" + Message(next);
  }

 private:
  std::shared_ptr<bool> held_ = std::make_shared<bool>(true);
};

// "Try again in a moment": the window does, by itself, a bounded number of times, and says so.
TEST_F(ReaderUsedElsewhere, TheWindowLooksAgainByItselfAndFindsTheReaderFree) {
  StartWithReaderHeld();
  ASSERT_EQ(window().Text(kStatus), InUseAnd(msg::kLooksAgainSoon));
  EXPECT_FALSE(window().Visible(kUpdate));
  EXPECT_EQ(window().timers.at(TIMER_LOOK_AGAIN), kLookAgainDelayMs);

  FireTimer(TIMER_LOOK_AGAIN);
  window().RunWorkers();
  EXPECT_EQ(window().Text(kStatus), InUseAnd(msg::kLooksAgainSoon));

  Release();
  FireTimer(TIMER_LOOK_AGAIN);
  FinishCheckAndReport();
  EXPECT_EQ(window().Text(kStatus), Message(msg::kOldFirmware));
  EXPECT_TRUE(window().Visible(kUpdate));
  EXPECT_FALSE(window().TimerArmed(TIMER_LOOK_AGAIN));
  EXPECT_EQ(window().workersStarted, 3);
}

TEST_F(ReaderUsedElsewhere, TheLooksAreBoundedAndANotificationStartsThemAgain) {
  StartWithReaderHeld();
  for (int look = 0; look < kBusyReaderLooks; ++look) {
    ASSERT_TRUE(window().TimerArmed(TIMER_LOOK_AGAIN)) << "look " << look;
    FireTimer(TIMER_LOOK_AGAIN);
    window().RunWorkers();
  }
  EXPECT_EQ(window().workersStarted, 1 + kBusyReaderLooks);
  EXPECT_FALSE(window().TimerArmed(TIMER_LOOK_AGAIN));
  EXPECT_EQ(window().Text(kStatus), InUseAnd(msg::kStoppedLookingAgain));

  // The reader restarts or is plugged in again: a fresh check, and fresh looks after it.
  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  window().RunWorkers();
  EXPECT_TRUE(window().TimerArmed(TIMER_LOOK_AGAIN));
  EXPECT_EQ(window().Text(kStatus), InUseAnd(msg::kLooksAgainSoon));
}

// A look that comes while another detection runs, or after the person asked to close, does
// nothing of its own.
TEST_F(ReaderUsedElsewhere, ALookDueWhileBusyOrClosingStartsNothing) {
  StartWithReaderHeld();
  Notify(DeviceChange::kArrived);  // a detection is pending: the window is busy
  dialog().OnTimer(TIMER_LOOK_AGAIN);
  EXPECT_EQ(window().workersStarted, 1);
  FireTimer(TIMER_DETECT);
  EXPECT_EQ(window().workersStarted, 2);
  EXPECT_FALSE(window().TimerArmed(TIMER_LOOK_AGAIN)) << "the detection was the look";
  dialog().OnCancel();
  window().RunWorkers();
  EXPECT_EQ(window().endResult, kDialogResultCancel);
  EXPECT_FALSE(window().TimerArmed(TIMER_LOOK_AGAIN));
}

}  // namespace
}  // namespace kq::testing
