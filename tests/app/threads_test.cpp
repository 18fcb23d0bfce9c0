#include <gtest/gtest.h>

#include "app_fixture.h"

namespace kq::testing {
namespace {

using ThreadedAppTest = AppTest;

TEST_F(ThreadedAppTest, WholeRoadKeepsEveryWindowCallOnTheWindowThread) {
  StartThreaded(OneReader(FirmwareChoice::Old()));
  PumpUntilWorkerEnded();
  FireTimer(TIMER_REPORT);
  ASSERT_EQ(window().Text(kStatus), Message(msg::kOldFirmware));

  int notificationsDuringBox = -1;
  window().whileBoxOpen = [&](const ShownBox&) { notificationsDuringBox = notificationsDelivered; };
  dialog().OnUpdate();
  PumpUntilWorkerEnded();
  EXPECT_EQ(window().boxes.at(0).text, "              アップデート完了");
  EXPECT_GE(notificationsDuringBox, 2);
  EXPECT_FALSE(window().TimerArmed(TIMER_DETECT));

  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  PumpUntilWorkerEnded();
  FireTimer(TIMER_REPORT);
  EXPECT_EQ(window().Text(kStatus), Message(msg::kUpToDate));
  EXPECT_EQ(window().callsOffWindowThread, 0);
  EXPECT_EQ(window().workersStarted, 3);
}

TEST_F(ThreadedAppTest, CloseDuringTheUpdateWaitsForItsEndWithoutBlockingTheWindow) {
  StartThreaded(OneReader(FirmwareChoice::Old()));
  PumpUntilWorkerEnded();
  FireTimer(TIMER_REPORT);

  bool endedWhileBoxOpen = false;
  window().whileBoxOpen = [&](const ShownBox&) {
    dialog().OnCancel();
    endedWhileBoxOpen = window().endResult.has_value();
  };
  dialog().OnUpdate();
  dialog().OnCancel();
  EXPECT_FALSE(window().endResult);
  // The window's thread goes on handling events while the close waits.
  window().PumpUntil([this] { return window().endResult.has_value(); });
  EXPECT_FALSE(endedWhileBoxOpen);
  EXPECT_EQ(window().endResult, kDialogResultCancel);
  EXPECT_FALSE(dialog().WorkerRunning());
  EXPECT_EQ(reader().RestartCount(), 1u);
}

TEST_F(ThreadedAppTest, CloseDuringTheCheckIsCarriedOutWhenItEnds) {
  StartThreaded(OneReader(FirmwareChoice::Old()));
  dialog().OnCancel();
  window().PumpUntil([this] { return window().endResult.has_value(); });
  EXPECT_FALSE(dialog().WorkerRunning());
  EXPECT_TRUE(window().TimerArmed(TIMER_REPORT)) << "the check ran to its end";
}

}  // namespace
}  // namespace kq::testing
