#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.h"
#include "device/vendor_commands.h"
#include "emulator/storage_image.h"

namespace kq::testing {
namespace {

int CountOf(const std::vector<uint32_t>& ids, uint32_t id) {
  return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

// The whole road of a typical use against the emulated reader.
TEST_F(AppTest, OldReaderIsUpdatedAndThenFoundUpToDate) {
  ReachUpdateOffered();
  int notificationsDuringBox = -1;
  bool detectionArmedDuringBox = true;
  window().whileBoxOpen = [&](const ShownBox&) {
    notificationsDuringBox = notificationsDelivered;
    detectionArmedDuringBox = window().TimerArmed(TIMER_DETECT);
  };
  dialog().OnUpdate();
  window().RunWorkers();

  // The controller's restart made the reader leave and return while the completion box was open.
  EXPECT_EQ(reader().RestartCount(), 1u);
  EXPECT_GE(notificationsDuringBox, 2);
  EXPECT_FALSE(detectionArmedDuringBox) << "restart notifications must be ignored during the box";
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(window().boxes[0].text, "              アップデート完了");
  EXPECT_EQ(window().Text(kStatus), "アップデート完了");
  EXPECT_EQ(dialog().Busy(), 0);

  // The platform announces the returned disk once the box is closed.
  window().whileBoxOpen = nullptr;
  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  FinishCheckAndReport();
  EXPECT_EQ(window().Text(kStatus), Message(msg::kUpToDate));
  EXPECT_FALSE(window().Visible(kUpdate));
  EXPECT_EQ(window().focus, kExit);
  EXPECT_EQ(dialog().SharedState().deviceFw2Version, dialog().SharedState().imageFw2Version);
  EXPECT_EQ(window().boxes.size(), 1u);
}

TEST_F(AppTest, UpdateCanBeRetriedAfterAFailure) {
  ReachUpdateOffered();
  BreakFlashWrites();
  dialog().OnUpdate();
  window().RunWorkers();
  ASSERT_EQ(window().boxes.back().text, "NG");
  ASSERT_TRUE(window().Enabled(kUpdate));

  reader().ClearCommandFaults();
  dialog().OnUpdate();
  window().RunWorkers();
  EXPECT_EQ(window().boxes.back().text, "              アップデート完了");
  EXPECT_EQ(reader().RestartCount(), 1u);
}

// The computer's power goes in the middle of the update's write, and the window with it. When the
// tool is started again, its check finds the journal of the update instead of a new chip, the
// report offers to finish it with a status of its own, and the update leaves the reader with its
// own configuration block and the new firmware.
TEST_F(AppTest, ANewWindowFindsAndFinishesAnInterruptedUpdate) {
  EmulatorSetup setup = OneReader(FirmwareChoice::Old());
  setup.readers[0].serial = "QUINTRELMP000000042";
  Create(setup, {});
  dialog().OnInitDialog();
  FinishCheckAndReport();
  ASSERT_EQ(window().Text(kStatus), Message(msg::kOldFirmware));
  const std::vector<uint8_t> before = ReadWholeStorage(reader());
  reader().CutPowerAfterCommands(reader().CommandsReceived() + 800);  // inside the write
  dialog().OnUpdate();
  window().RunWorkers();
  ASSERT_EQ(window().boxes.back().text, "NG");
  ASSERT_EQ(ReadWholeStorage(reader())[0], 0xFF) << "the cut left no signature";

  reader().Replug();
  StartProgramAgain();
  window().RunWorkers();
  EXPECT_TRUE(window().boxes.empty()) << "no \"The chip is new.\"";
  FireTimer(TIMER_REPORT);
  EXPECT_EQ(window().Text(kStatus), Message(msg::kInterruptedUpdate));
  EXPECT_TRUE(window().Visible(kUpdate));
  EXPECT_TRUE(window().Enabled(kUpdate));
  EXPECT_EQ(window().focus, kUpdate);

  dialog().OnUpdate();
  window().RunWorkers();
  EXPECT_EQ(window().boxes.back().text, "              アップデート完了");
  const std::vector<uint8_t> after = ReadWholeStorage(reader());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 10, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 14, before.begin() + 512, after.begin() + 14));
  EXPECT_TRUE(system().stateStore().List(StateFolder::kJournals).empty());

  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  FinishCheckAndReport();
  EXPECT_EQ(window().Text(kStatus), Message(msg::kUpToDate));
}

TEST_F(AppTest, BurstOfNotificationsLeadsToOneDetection) {
  Start(OneReader(FirmwareChoice::Current()));
  FinishCheckAndReport();
  for (DeviceChange code : {DeviceChange::kRemoved, DeviceChange::kArrived, DeviceChange::kArrived,
                            DeviceChange::kRemoved, DeviceChange::kArrived}) {
    Notify(code);
  }
  EXPECT_EQ(CountOf(window().timerArmings, TIMER_DETECT), 1);
  FireTimer(TIMER_DETECT);
  EXPECT_EQ(window().workersStarted, 2);
  EXPECT_EQ(window().PendingWorkers(), 1u);
  FinishCheckAndReport();
  EXPECT_EQ(window().Text(kStatus), Message(msg::kUpToDate));
}

TEST_F(AppTest, DetectTimerWhileIdleDoesNothing) {
  Start(OneReader(FirmwareChoice::Current()));
  FinishCheckAndReport();
  const Seen before = SeenIn(window(), dialog());
  const std::size_t commandsBefore = system().trace().Size();

  dialog().OnTimer(TIMER_DETECT);
  EXPECT_EQ(SeenIn(window(), dialog()), before);
  EXPECT_EQ(system().trace().Size(), commandsBefore) << "no enumeration";
  EXPECT_EQ(window().workersStarted, 1);
  EXPECT_TRUE(window().boxes.empty());
}

TEST_F(AppTest, DetectionDueBeforeThePendingReportRunsTheReportFirst) {
  Start(OneReader(FirmwareChoice::Old()));
  window().RunWorkers();
  Notify(DeviceChange::kArrived);
  ASSERT_TRUE(window().TimerArmed(TIMER_REPORT));

  dialog().OnTimer(TIMER_DETECT);
  EXPECT_EQ(window().Text(kStatus), Message(msg::kOldFirmware));
  EXPECT_FALSE(window().TimerArmed(TIMER_REPORT));
  EXPECT_EQ(window().PendingWorkers(), 1u) << "the detection went on to a new check";
}

TEST_F(AppTest, UnpluggingTheOnlyReaderLeadsToConnectMessage) {
  ReachUpdateOffered();
  reader().CutPower();
  EXPECT_EQ(window().DispatchQueued(), 1);
  EXPECT_TRUE(window().TimerArmed(TIMER_DETECT));
  FireTimer(TIMER_DETECT);
  EXPECT_EQ(window().Text(kStatus), Message(msg::kConnectDevice));
  EXPECT_FALSE(window().Visible(kUpdate));
  EXPECT_EQ(dialog().Busy(), 0);
  EXPECT_FALSE(window().TimerArmed(TIMER_DETECT));
}

TEST_F(AppTest, PluggingInAReaderWhileIdleStartsOneCheck) {
  Create(OneReader(FirmwareChoice::Old()), {});
  reader().CutPower();
  window().DispatchQueued();  // before the window existed: nobody heard it
  dialog().OnInitDialog();
  ASSERT_EQ(window().Text(kStatus), Message(msg::kConnectDevice));

  reader().Replug();
  window().DispatchQueued();
  FireTimer(TIMER_DETECT);
  EXPECT_EQ(window().workersStarted, 1);
  FinishCheckAndReport();
  EXPECT_EQ(window().Text(kStatus), Message(msg::kOldFirmware));
  EXPECT_TRUE(window().Visible(kUpdate));
}

TEST_F(AppTest, ReaderGoneBeforeTheCheckThenNoReader) {
  Start(OneReader(FirmwareChoice::Old()));
  ASSERT_EQ(window().PendingWorkers(), 1u);
  reader().CutPower();  // its removal notification waits in the window's queue
  window().RunWorkers();
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(window().boxes[0], (ShownBox{"Please plug the device again.", "Device is not found",
                                         MessageBoxIcon::kError}));
  EXPECT_FALSE(window().Visible(kProgress));
  EXPECT_EQ(dialog().Busy(), 0);
  EXPECT_TRUE(dialog().SharedState().devices.Empty());

  // The check's box handled the queued removal while busy; a later one leads to a detection.
  Notify(DeviceChange::kRemoved);
  FireTimer(TIMER_DETECT);
  EXPECT_EQ(window().Text(kStatus), Message(msg::kConnectDevice));
}

TEST_F(AppTest, ImageLoadFailureAtStartShowsOnlyItsMessage) {
  resources.missing = true;
  Start(OneReader(FirmwareChoice::Old()));
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(window().boxes[0], (ShownBox{"Load SNF failed!", "", MessageBoxIcon::kNone}));
  EXPECT_EQ(window().workersStarted, 0);
  EXPECT_EQ(window().Text(kStatus), "");
  EXPECT_EQ(dialog().Busy(), 0);
  EXPECT_EQ(system().trace().Size(), 0u);
}

TEST_F(AppTest, ImageLoadFailureOnDetectionKeepsTheWindowBusy) {
  Start(OneReader(FirmwareChoice::Current()));
  FinishCheckAndReport();
  resources.missing = true;
  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  EXPECT_EQ(window().boxes.back().text, "Load SNF failed!");
  EXPECT_EQ(dialog().Busy(), 1);
  Notify(DeviceChange::kArrived);
  EXPECT_FALSE(window().TimerArmed(TIMER_DETECT));
}

// The Update button can be clicked while it is still shown from an earlier report; nothing may
// start beside a detection, a check, a pending report or an update.
TEST_F(AppTest, UpdateIsRefusedWhileTheWindowIsBusy) {
  struct Case {
    const char* name;
    std::function<void(AppTest&)> reach;
  };
  const Case cases[] = {
      {"DetectionPending", [](AppTest& t) { t.Notify(DeviceChange::kArrived); }},
      {"Checking",
       [](AppTest& t) {
         t.Notify(DeviceChange::kArrived);
         t.FireTimer(TIMER_DETECT);
       }},
      {"ReportPending",
       [](AppTest& t) {
         t.Notify(DeviceChange::kArrived);
         t.FireTimer(TIMER_DETECT);
         t.window().RunWorkers();
       }},
      {"Updating", [](AppTest& t) { t.dialog().OnUpdate(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReachUpdateOffered();
    c.reach(*this);
    const int started = window().workersStarted;
    const int32_t busy = dialog().Busy();
    const bool updateEnabled = window().Enabled(kUpdate);

    dialog().OnUpdate();
    EXPECT_EQ(window().workersStarted, started);
    EXPECT_EQ(dialog().Busy(), busy);
    EXPECT_EQ(window().Enabled(kUpdate), updateEnabled);
  }
}

TEST_F(AppTest, WorkerThatCannotStartLeavesTheWindowUsable) {
  Create(OneReader(FirmwareChoice::Old()), {});
  window().refuseWorkers = true;
  dialog().OnInitDialog();
  EXPECT_EQ(dialog().Busy(), 0);
  EXPECT_FALSE(dialog().WorkerRunning());

  window().refuseWorkers = false;
  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  FinishCheckAndReport();
  ASSERT_TRUE(window().Visible(kUpdate));

  window().refuseWorkers = true;
  dialog().OnUpdate();
  EXPECT_EQ(dialog().Busy(), 0);
  EXPECT_TRUE(window().Enabled(kUpdate));
  dialog().OnCancel();
  EXPECT_EQ(window().endResult, kDialogResultCancel);
}

// Exit, Escape and the close command end the window at once when no worker runs.
TEST_F(AppTest, ClosingWithoutAWorkerEndsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(AppTest&)> reach;
  };
  const Case cases[] = {
      {"IdleNoDevice", [](AppTest& t) { t.Start(NoReader()); }},
      {"DetectionPending",
       [](AppTest& t) {
         t.Start(NoReader());
         t.Notify(DeviceChange::kArrived);
       }},
      {"ReportPending",
       [](AppTest& t) {
         t.Start(OneReader(FirmwareChoice::Old()));
         t.window().RunWorkers();
       }},
      {"UpdateOffered", [](AppTest& t) { t.ReachUpdateOffered(); }},
      {"UpdateDone",
       [](AppTest& t) {
         t.ReachUpdateOffered();
         t.dialog().OnUpdate();
         t.window().RunWorkers();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reach(*this);
    dialog().OnCancel();
    EXPECT_EQ(window().endResult, kDialogResultCancel);
  }
}

TEST_F(AppTest, CloseDuringTheUpdateIsCarriedOutAtItsEnd) {
  ReachUpdateOffered();
  std::optional<int> endedWhileBoxOpen;
  window().whileBoxOpen = [&](const ShownBox&) {
    dialog().OnCancel();
    endedWhileBoxOpen = window().endResult;
  };
  window().onProgress = [&](int position) {
    if (position == 50)
      dialog().OnCancel();  // the flash is being written
  };
  dialog().OnUpdate();
  dialog().OnCancel();  // the worker has not even begun
  EXPECT_FALSE(window().endResult);
  EXPECT_TRUE(dialog().ClosePending());

  window().RunWorkers();
  EXPECT_FALSE(endedWhileBoxOpen) << "the window must outlive the update's box";
  EXPECT_EQ(window().endResult, kDialogResultCancel);
  EXPECT_EQ(reader().RestartCount(), 1u) << "the update ran to its end";
  EXPECT_EQ(window().boxes.size(), 1u);
}

TEST_F(AppTest, CloseDuringAFailingUpdateWaitsForItsBox) {
  ReachUpdateOffered();
  BreakFlashWrites();
  dialog().OnUpdate();
  dialog().OnCancel();
  std::optional<int> endedWhileBoxOpen;
  window().whileBoxOpen = [&](const ShownBox&) { endedWhileBoxOpen = window().endResult; };
  window().RunWorkers();
  EXPECT_EQ(window().boxes.back().text, "NG");
  EXPECT_FALSE(endedWhileBoxOpen);
  EXPECT_EQ(window().endResult, kDialogResultCancel);
}

TEST_F(AppTest, CloseDuringACheckIsCarriedOutAtItsEndAndStartsNothingNew) {
  Start(OneReader(FirmwareChoice::Old()));
  dialog().OnCancel();
  EXPECT_FALSE(window().endResult);
  dialog().OnUpdate();  // still shown from nothing, but a click must not start anything now
  window().RunWorkers();
  EXPECT_EQ(window().endResult, kDialogResultCancel);
  EXPECT_EQ(window().workersStarted, 1);
}

}  // namespace
}  // namespace kq::testing
