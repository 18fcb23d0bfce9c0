#include <gtest/gtest.h>

#include <functional>

#include "app/silent_host.h"
#include "app_fixture.h"
#include "device/vendor_commands.h"

namespace kq::testing {
namespace {

// Every sector read fails from the n-th one on: the check stops at the block that read is for.
void FailSectorReadsAfter(AppTest& t, uint64_t successfulReads) {
  CommandFault fault;
  fault.opcode = kOpReadSectors;
  fault.after = successfulReads;
  fault.count = 1000000;
  t.reader().AddCommandFault(fault);
}

// A check that stops early after a report had offered the update: the blocks the update would
// write are gone with it, so a click on Update could only end in "NG". The button goes, and the
// status no longer asks for the update.
struct FailedCheckCase {
  const char* name;
  // Runs between the detection and the check's worker.
  std::function<void(AppTest&)> breakTheReader;
};

class FailedCheck : public AppTest,
                    public ::testing::WithParamInterface<std::tuple<FailedCheckCase, bool>> {};

TEST_P(FailedCheck, LeavesNoUpdateToClickAndNoRequestToRunIt) {
  const auto& [c, inWords] = GetParam();
  Start(OneReader(FirmwareChoice::Old(), 2), {kLanguageEnglishUs, WorkerMode::kDeferred, inWords});
  FinishCheckAndReport();
  ASSERT_TRUE(window().Visible(kUpdate));

  Notify(DeviceChange::kArrived);
  FireTimer(TIMER_DETECT);
  c.breakTheReader(*this);
  window().RunWorkers();
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(window().boxes[0].text, "Please plug the device again.");
  EXPECT_FALSE(window().Visible(kUpdate));
  EXPECT_FALSE(window().Visible(kProgress));
  EXPECT_EQ(window().Text(kStatus), inWords ? Message(msg::kCheckFailedPlugAgain) : "");
  EXPECT_EQ(window().focus, kExit);

  // The click the person could not make any more, made anyway: nothing starts, nothing is sent.
  const std::size_t commands = system().trace().Size();
  dialog().OnUpdate();
  window().RunWorkers();
  EXPECT_EQ(window().workersStarted, 2) << "two checks, no update";
  EXPECT_EQ(window().boxes.size(), 1u) << "no \"NG\"";
  EXPECT_EQ(system().trace().Size(), commands);
  EXPECT_EQ(dialog().Busy(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Window, FailedCheck,
    ::testing::Combine(
        ::testing::Values(
            FailedCheckCase{"ReaderGone288", [](AppTest& t) { t.reader().CutPower(); }},
            FailedCheckCase{"BlockUnreadable445", [](AppTest& t) { FailSectorReadsAfter(t, 0); }},
            FailedCheckCase{"SectionUnreadable448",
                            [](AppTest& t) { FailSectorReadsAfter(t, 1); }}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "InWords" : "WrittenTexts");
    });

// The failed check's result is the one the test means: each case reaches its own failure.
TEST_F(AppTest, EachBrokenReaderEndsTheCheckWithItsOwnFailure) {
  struct Case {
    std::function<void(AppTest&)> breakTheReader;
    MessageId failure;
  };
  const Case cases[] = {{[](AppTest& t) { t.reader().CutPower(); }, msg::kDeviceNotFound},
                        {[](AppTest& t) { FailSectorReadsAfter(t, 0); }, msg::kBlockReadFailed},
                        {[](AppTest& t) { FailSectorReadsAfter(t, 1); }, msg::kSectionReadFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    Create(OneReader(FirmwareChoice::Old(), 2), {});
    c.breakTheReader(*this);
    ToolState state;
    InitFirmwareImage(state.deviceImage);
    InitFirmwareImage(state.programImage);
    SilentHost host;
    ProcedureContext context{state, host, system().ports(), &system().records()};
    EXPECT_EQ(CheckDeviceProc(context), c.failure);
    ReleaseSections(state.deviceImage);
    ReleaseSections(state.programImage);
  }
}

// "Load SNF failed!" on a detection a notification started leaves the window busy, as it was
// always meant to; the Update button that a click could no longer start goes with it.
TEST_F(AppTest, ImageLoadFailureOnDetectionHidesTheUpdateItCouldNotRun) {
  for (const bool inWords : {false, true}) {
    SCOPED_TRACE(inWords ? "in words" : "written texts");
    ReachUpdateOffered({kLanguageEnglishUs, WorkerMode::kDeferred, inWords});
    resources.missing = true;
    Notify(DeviceChange::kArrived);
    FireTimer(TIMER_DETECT);
    ASSERT_EQ(window().boxes.back().text, "Load SNF failed!");
    EXPECT_EQ(dialog().Busy(), 1);
    EXPECT_FALSE(window().Visible(kUpdate));
    EXPECT_EQ(window().Text(kStatus), inWords ? Message(msg::kCarriedImageUnreadable) : "");
    resources.missing = false;
  }
}

}  // namespace
}  // namespace kq::testing
