#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app_fixture.h"
#include "device/vendor_commands.h"

namespace kq::testing {
namespace {

std::string English(MessageId id) {
  return LoadStringFor(kLanguageEnglishUs, id).value();
}

const ShownBox kCompletionBox{"              アップデート完了", "TVR-KD27QX FW Update Tool",
                              MessageBoxIcon::kNone};
const ShownBox kUpdateFailedBox{"NG", "", MessageBoxIcon::kNone};

void ReachUpdateDone(AppTest& t) {
  t.ReachUpdateOffered();
  t.dialog().OnUpdate();
  t.window().RunWorkers();
}

void ReachUpdateFailed(AppTest& t) {
  t.ReachUpdateOffered();
  t.BreakFlashWrites();
  t.dialog().OnUpdate();
  t.window().RunWorkers();
}

// One state of the window as the user sees it, and how the event flow gets there.
struct StateCase {
  const char* name;
  std::function<void(AppTest&)> reach;
  Seen seen;
  std::vector<ShownBox> boxes;  // every box since start, in order
  std::set<uint32_t> armedTimers;
};

class WindowStates : public AppTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(WindowStates, ShowWhatTheUserShouldSee) {
  const StateCase& c = GetParam();
  c.reach(*this);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(SeenIn(window(), dialog()), c.seen);
  EXPECT_EQ(window().boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < std::min(window().boxes.size(), c.boxes.size()); ++i) {
    EXPECT_EQ(window().boxes[i].text, c.boxes[i].text) << "box " << i;
    EXPECT_EQ(window().boxes[i].caption, c.boxes[i].caption) << "box " << i;
    EXPECT_EQ(window().boxes[i].icon, c.boxes[i].icon) << "box " << i;
  }
  std::set<uint32_t> armed;
  for (const auto& [id, period] : window().timers) {
    armed.insert(id);
    EXPECT_EQ(period, 500u) << "timer " << id;
  }
  EXPECT_EQ(armed, c.armedTimers);
}

INSTANTIATE_TEST_SUITE_P(
    EventFlow, WindowStates,
    ::testing::Values(
        StateCase{"IdleNoDevice",
                  [](AppTest& t) { t.Start(NoReader()); },
                  {English(msg::kConnectDevice), true, false, true, false, std::nullopt, 0},
                  {},
                  {}},
        StateCase{"DetectionPending",
                  [](AppTest& t) {
                    t.Start(NoReader());
                    t.Notify(DeviceChange::kArrived);
                  },
                  {English(msg::kConnectDevice), true, false, true, false, std::nullopt, 1},
                  {},
                  {TIMER_DETECT}},
        StateCase{"ReportPending",
                  [](AppTest& t) {
                    t.Start(OneReader(FirmwareChoice::Old()));
                    t.window().RunWorkers();
                  },
                  {"", true, false, true, true, std::nullopt, 0},
                  {},
                  {TIMER_REPORT}},
        StateCase{"UpdateOffered",
                  [](AppTest& t) { t.ReachUpdateOffered(); },
                  {English(msg::kOldFirmware), true, true, true, false, kUpdate, 0},
                  {},
                  {}},
        StateCase{"UpToDate",
                  [](AppTest& t) {
                    t.Start(OneReader(FirmwareChoice::Current()));
                    t.FinishCheckAndReport();
                  },
                  {English(msg::kUpToDate), true, false, true, true, kExit, 0},
                  {},
                  {}},
        StateCase{"UpToDateOnSectorStorage",
                  [](AppTest& t) {
                    t.Start(OneReader(FirmwareChoice::Current(), 2));
                    t.FinishCheckAndReport();
                  },
                  {English(msg::kUpToDate), true, false, true, true, kExit, 0},
                  {},
                  {}},
        StateCase{"VersionError",
                  [](AppTest& t) {
                    t.resources.BreakFw1Identification();
                    t.Start(OneReader(FirmwareChoice::Old()));
                    t.FinishCheckAndReport();
                  },
                  {"", true, false, true, false, std::nullopt, 0},
                  {{"FW version error", "Error", MessageBoxIcon::kNone}},
                  {}},
        StateCase{"CheckFailedOnABlankChip",
                  [](AppTest& t) {
                    t.Start(OneReader(FirmwareChoice::Blank()));
                    t.FinishCheckAndReport();
                  },
                  {"", true, false, true, false, kExit, 0},
                  {{"The chip is new.", "Read device NG", MessageBoxIcon::kError}},
                  {}},
        StateCase{
            "CheckFailedOnAnUnreadableReader",
            [](AppTest& t) {
              t.Start(OneReader(FirmwareChoice::Old(), 2));
              CommandFault fault;
              fault.opcode = kOpReadSectors;
              fault.count = 1000000;
              t.reader().AddCommandFault(fault);
              t.FinishCheckAndReport();
            },
            {"", true, false, true, false, kExit, 0},
            {{"Please plug the device again.", "Device is not found", MessageBoxIcon::kError}},
            {}},
        StateCase{"UpdateDone",
                  ReachUpdateDone,
                  {"アップデート完了", true, false, true, false, kExit, 0},
                  {kCompletionBox},
                  {}},
        StateCase{"UpdateDoneOnSectorStorage",
                  [](AppTest& t) {
                    t.Start(OneReader(FirmwareChoice::Old(), 2));
                    t.FinishCheckAndReport();
                    t.dialog().OnUpdate();
                    t.window().RunWorkers();
                  },
                  {"アップデート完了", true, false, true, false, kExit, 0},
                  {kCompletionBox},
                  {}},
        StateCase{"UpdateFailed",
                  ReachUpdateFailed,
                  {English(msg::kOldFirmware), true, true, true, false, kExit, 0},
                  {kUpdateFailedBox},
                  {}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// The two states that only exist while a worker runs, seen from inside the procedure.
TEST_F(AppTest, CheckingShowsTheProgressAndRefusesUpdateAndNotifications) {
  Create(OneReader(FirmwareChoice::Old()), {});
  std::optional<Seen> seen;
  std::pair<int, int> range;
  window().onProgress = [&](int position) {
    if (position != 30 || seen)
      return;
    seen = SeenIn(window(), dialog());
    range = {window().progressLow, window().progressHigh};
    dialog().OnUpdate();
    Notify(DeviceChange::kArrived);
  };
  dialog().OnInitDialog();
  window().RunWorkers();

  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->progressVisible);
  EXPECT_EQ(seen->busy, 1);
  EXPECT_EQ(range, std::make_pair(0, 100));
  EXPECT_EQ(window().workersStarted, 1) << "the click on Update started nothing";
  EXPECT_FALSE(window().TimerArmed(TIMER_DETECT)) << "the notification was not ignored";
  EXPECT_EQ(window().progress.back(), 100);
}

TEST_F(AppTest, UpdatingDisablesUpdateAndRefusesSecondClickAndNotifications) {
  ReachUpdateOffered();
  std::optional<Seen> seen;
  std::pair<int, int> range;
  window().progress.clear();
  window().onProgress = [&](int position) {
    if (position != 40 || seen)
      return;
    seen = SeenIn(window(), dialog());
    range = {window().progressLow, window().progressHigh};
    dialog().OnUpdate();
    Notify(DeviceChange::kRemoved);
  };
  dialog().OnUpdate();
  window().RunWorkers();

  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->progressVisible);
  EXPECT_FALSE(seen->updateEnabled);
  EXPECT_EQ(seen->busy, 1);
  EXPECT_EQ(range, std::make_pair(0, 80));
  EXPECT_EQ(window().workersStarted, 2) << "one check, one update";
  EXPECT_FALSE(window().TimerArmed(TIMER_DETECT));
  EXPECT_EQ(window().progress, (std::vector<int>{0, 10, 40, 50, 60, 70, 80}));
}

}  // namespace
}  // namespace kq::testing
