#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <ostream>
#include <vector>

#include "app/window_ids.h"
#include "platform/qt/build_version_source.h"
#include "procedures/procedure_host.h"
#include "window_fixture.h"

namespace kq::testing {
namespace {

constexpr int kExitId = static_cast<int>(ControlId::kExit);
constexpr int kUpdateId = static_cast<int>(ControlId::kUpdate);

// Every position the progress bar takes, in order.
void RecordPositions(QProgressBar& bar, std::vector<int>& positions) {
  QObject::connect(&bar, &QProgressBar::valueChanged, &bar,
                   [&positions](int value) { positions.push_back(value); });
}

using MainWindowFlowTest = DesktopWindowTest;

TEST_F(MainWindowFlowTest, OldFirmwareIsCheckedUpdatedAndCheckedAgain) {
  std::vector<int> positions;
  Create(ReaderWithOldFirmware());
  RecordPositions(Progress(), positions);
  Open();

  EXPECT_EQ(window->Dialog().windowTitle().toStdString(), "TVR-KD27QX FW Update Tool_v.1.0.2.16");
  EXPECT_EQ(UpdateButton().text().toStdString(), "Update");
  EXPECT_EQ(ExitButton().text().toStdString(), "Exit");
  EXPECT_FALSE(window->Dialog().windowIcon().isNull());
  EXPECT_TRUE(logic->WorkerRunning()) << "a reader is attached: the check starts at once";

  // Checking, then "Report pending": the bar stands at 100 until the report timer fires.
  FinishWorker();
  EXPECT_EQ(positions, (std::vector<int>{0, 10, 30, 55, 80, 100}));
  EXPECT_EQ(Progress().maximum(), 100);
  EXPECT_TRUE(Progress().isVisible());
  EXPECT_EQ(window->TimerPeriod(TIMER_REPORT), kReportDelayMs);
  EXPECT_EQ(logic->Busy(), 0);

  FireTimer(TIMER_REPORT);
  EXPECT_EQ(Now(), (Seen{Message(msg::kOldFirmware), true, true, true, false, kUpdateId, 0}));
  EXPECT_FALSE(window->TimerArmed(TIMER_REPORT));

  // The update: Update is disabled at once; the reader restarts at the end and leaves and
  // returns while the completion box is open, which the window ignores.
  positions.clear();
  modals.whileOpen = [this](const SeenModal&) {
    EXPECT_EQ(Reader().RestartCount(), 1u);
    EXPECT_FALSE(window->TimerArmed(TIMER_DETECT));
    EXPECT_EQ(logic->Busy(), 1);
  };
  QTest::mouseClick(&UpdateButton(), Qt::LeftButton);
  EXPECT_FALSE(UpdateButton().isEnabled());
  EXPECT_EQ(logic->Busy(), 1);
  FinishWorker();

  ASSERT_EQ(modals.seen.size(), 1u);
  EXPECT_EQ(modals.seen[0].title, "TVR-KD27QX FW Update Tool");
  EXPECT_EQ(modals.seen[0].text, "Update complete");
  EXPECT_EQ(modals.seen[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(positions, (std::vector<int>{0, 10, 40, 50, 60, 70, 80}));
  EXPECT_EQ(Progress().maximum(), 80);
  Seen done = Now();
  done.focus = 0;  // where the focus went is not the window's choice here
  EXPECT_EQ(done, (Seen{"Update complete", true, false, true, false, 0, 0}));
  EXPECT_FALSE(window->TimerArmed(TIMER_DETECT));

  // The reader is announced again after the box was closed: detection, check and report again.
  modals.whileOpen = nullptr;
  window->Post([this] { window->DeliverDeviceChange(DeviceChange::kArrived); });
  PumpUntil([this] { return window->TimerArmed(TIMER_DETECT); });
  EXPECT_EQ(window->TimerPeriod(TIMER_DETECT), kDetectDelayMs);
  FireTimer(TIMER_DETECT);
  FinishCheckAndReport();
  EXPECT_EQ(Now(), (Seen{Message(msg::kUpToDate), true, false, true, true, kExitId, 0}));
  EXPECT_EQ(Progress().value(), 100);
  EXPECT_EQ(modals.seen.size(), 1u) << "the fresh check shows no box";
}

TEST_F(MainWindowFlowTest, NoReaderAsksForOneAndPluggingOneInStartsOneCheck) {
  Create(ReaderWithOldFirmware());
  Reader().CutPower();  // unplugged before the window opens
  Open();
  EXPECT_EQ(Now(), (Seen{"No card reader is connected. Please connect the card reader to a USB "
                         "port of this computer.",
                         true, false, true, false, 0, 0}));
  EXPECT_FALSE(logic->WorkerRunning());

  // Plugged in: the emulated computer's notification reaches the window on its own thread.
  Reader().Replug();
  PumpUntil([this] { return window->TimerArmed(TIMER_DETECT); });
  EXPECT_EQ(logic->Busy(), 1);
  window->DeliverDeviceChange(DeviceChange::kArrived);  // a burst: no second detection
  window->DeliverDeviceChange(DeviceChange::kRemoved);
  EXPECT_EQ(window->TimerPeriod(TIMER_DETECT), kDetectDelayMs);

  FireTimer(TIMER_DETECT);
  EXPECT_FALSE(window->TimerArmed(TIMER_DETECT));
  EXPECT_TRUE(logic->WorkerRunning());
  FinishCheckAndReport();
  EXPECT_EQ(Now(), (Seen{Message(msg::kOldFirmware), true, true, true, false, kUpdateId, 0}));
}

TEST_F(MainWindowFlowTest, FailedUpdateSaysNgAndOffersTheUpdateAgain) {
  Start(ReaderWithOldFirmware());
  FinishCheckAndReport();
  Reader().CutPowerAfterCommands(Reader().CommandsReceived() + 20);  // pulled out while writing

  QTest::mouseClick(&UpdateButton(), Qt::LeftButton);
  FinishWorker();

  ASSERT_EQ(modals.seen.size(), 1u);
  EXPECT_EQ(modals.seen[0].text, "NG");
  // A box without a caption of its own carries the program's name.
  EXPECT_EQ(modals.seen[0].title, QCoreApplication::applicationName().toStdString());
  Seen failed = Now();
  failed.focus = 0;
  EXPECT_EQ(failed, (Seen{Message(msg::kOldFirmware), true, true, true, false, 0, 0}));
}

struct CloseCase {
  const char* name;
  std::function<void(DesktopWindowTest&, QDialog&, QPushButton& exit)> close;
};

void PrintTo(const CloseCase& close, std::ostream* out) {
  *out << close.name;
}

class CloseDuringCheckTest : public DesktopWindowTest,
                             public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringCheckTest, WindowEndsOnlyOnceTheCheckHasEnded) {
  Start(ReaderWithOldFirmware());
  ASSERT_TRUE(logic->WorkerRunning());

  GetParam().close(*this, window->Dialog(), ExitButton());
  EXPECT_TRUE(window->Dialog().isVisible()) << "the check still uses the window";
  EXPECT_FALSE(window->Result().has_value());
  EXPECT_TRUE(logic->ClosePending());

  FinishWorker();
  EXPECT_EQ(window->Result(), kDialogResultCancel);
  EXPECT_FALSE(window->Dialog().isVisible());
  window->FireTimer(TIMER_REPORT);  // an ended window's timer reaches nobody
  EXPECT_EQ(Status().toPlainText().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    ExitEscapeAndClose, CloseDuringCheckTest,
    ::testing::Values(
        CloseCase{"Exit", [](DesktopWindowTest&, QDialog&,
                             QPushButton& exit) { QTest::mouseClick(&exit, Qt::LeftButton); }},
        CloseCase{"Escape", [](DesktopWindowTest&, QDialog& dialog,
                               QPushButton&) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        CloseCase{"WindowManagerClose",
                  [](DesktopWindowTest&, QDialog& dialog, QPushButton&) { dialog.close(); }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST_F(MainWindowFlowTest, ExitClosesAnIdleWindowAtOnce) {
  Start(NoReader());
  QTest::mouseClick(&ExitButton(), Qt::LeftButton);
  EXPECT_EQ(window->Result(), kDialogResultCancel);
  EXPECT_FALSE(window->Dialog().isVisible());
}

TEST_F(MainWindowFlowTest, AboutBoxOpensFromTheWindowMenu) {
  Start(NoReader());
  QMenu& menu = window->SystemMenu();
  EXPECT_EQ(window->Dialog().MenuButton().menu(), &menu);
  QAction* about = nullptr;
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator())
      about = action;
  }
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text().toStdString(), "&About TVR-KD27QX FW Update Tool");

  about->trigger();
  ASSERT_EQ(modals.seen.size(), 1u);
  EXPECT_EQ(modals.seen[0].title, "About TVR-KD27QX FW Update Tool");
  EXPECT_EQ(modals.seen[0].lines[kAboutProductLine], "FW Update Tool for TVR-KD27QX 1.0.2.16");
  EXPECT_EQ(modals.seen[0].lines[kAboutNoticeLine], "Copyright (C) Quintrel Technology Inc.");
  EXPECT_EQ(modals.seen[0].lines[kAboutLicenceLine], "All rights reserved.");
  EXPECT_FALSE(window->Result().has_value()) << "the About box does not end the main window";
}

TEST_F(MainWindowFlowTest, WithoutAVersionTheCaptionEndsInVAndTheAboutBoxNeverShows) {
  version.version.reset();
  Start(NoReader());
  EXPECT_EQ(window->Dialog().windowTitle().toStdString(), "TVR-KD27QX FW Update Tool_v.");
  for (QAction* action : window->SystemMenu().actions())
    action->trigger();
  EXPECT_TRUE(modals.seen.empty());
}

// The desktop programs have no version resource: their version is the one they were built as.
TEST(BuildVersionSourceTest, GivesTheProjectVersionAsTheCaptionShowsIt) {
  std::string text;
  EXPECT_TRUE(GetProgramVersion(BuildVersionSource(), text));
  EXPECT_EQ(text, "1.0.2.16");
}

}  // namespace
}  // namespace kq::testing
