#include <gtest/gtest.h>

#include <map>

#include "app_fixture.h"

namespace kq::testing {
namespace {

const std::string kCompletion = "アップデート完了";

class StatusWords : public AppTest, public ::testing::WithParamInterface<LanguageId> {
 protected:
  std::string Phase(MessageId words) {
    return Message(words) + "\r\n" + Message(msg::kKeepDeviceConnected);
  }
};

// The Linux window names each phase of the update in the person's language while the bar moves,
// and says the update is complete when the bar is full.
TEST_P(StatusWords, TheUpdateNamesEachPhaseWhileTheBarMoves) {
  ReachUpdateOffered({GetParam(), WorkerMode::kDeferred, true});
  std::map<int, std::string> seen;
  window().onProgress = [&](int position) { seen[position] = window().Text(kStatus); };
  std::string duringBox;
  window().whileBoxOpen = [&](const ShownBox&) { duringBox = window().Text(kStatus); };
  dialog().OnUpdate();
  window().RunWorkers();

  const std::map<int, std::string> expected = {
      {0, Message(msg::kOldFirmware)},
      {10, Message(msg::kOldFirmware)},
      {40, Phase(msg::kErasingFirmware)},
      {50, Phase(msg::kWritingFirmware)},
      {60, Phase(msg::kReadingFirmwareBack)},
      {70, Phase(msg::kVerifyingFirmware)},
      {80, kCompletion},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(duringBox, kCompletion);
  EXPECT_EQ(window().Text(kStatus), kCompletion);
}

// The words are the window's own: each language has its own and none is missing.
TEST_P(StatusWords, EveryPhaseHasWordsOfItsLanguage) {
  for (const MessageId id :
       {msg::kCheckingDevice,          msg::kErasingFirmware,        msg::kWritingFirmware,
        msg::kReadingFirmwareBack,     msg::kVerifyingFirmware,      msg::kRestartingDevice,
        msg::kKeepDeviceConnected,     msg::kClosesWhenSafe,         msg::kLooksAgainSoon,
        msg::kStoppedLookingAgain,     msg::kCheckFailedPlugAgain,   msg::kNoFirmwareOfThisProduct,
        msg::kCarriedImageUnreadable,  msg::kRecordNotesHeading,     msg::kUnfinishedUpdateFacts,
        msg::kJournalRefusedNote,      msg::kJournalSetAsideNote,    msg::kChosenJournalMisfitsNote,
        msg::kNoJournalPlaceNote,      msg::kBackupNotKeptNote,      msg::kJournalNotWrittenNote,
        msg::kProgressNotRecordedNote, msg::kEraseChangedNothingNote}) {
    const std::optional<std::string> text = LoadStringFor(GetParam(), id);
    ASSERT_TRUE(text.has_value()) << id;
    EXPECT_FALSE(text->empty()) << id;
    if (GetParam() != kLanguageEnglishUs) {
      EXPECT_NE(*text, LoadStringFor(kLanguageEnglishUs, id)) << id << " is English";
    }
  }
}

// A failed update: the phase it stopped in gives way to the request to run the update, which the
// enabled button offers again.
TEST_P(StatusWords, AFailedUpdateReturnsToTheRequestToRunIt) {
  ReachUpdateOffered({GetParam(), WorkerMode::kDeferred, true});
  BreakFlashWrites();
  dialog().OnUpdate();
  window().RunWorkers();
  ASSERT_EQ(window().boxes.back().text, "NG");
  EXPECT_EQ(window().Text(kStatus), Message(msg::kOldFirmware));
  EXPECT_TRUE(window().Visible(kUpdate));
  EXPECT_TRUE(window().Enabled(kUpdate));
}

INSTANTIATE_TEST_SUITE_P(Languages, StatusWords,
                         ::testing::Values(kLanguageEnglishUs, kLanguageJapanese,
                                           kLanguageChineseTaiwan),
                         [](const auto& info) { return std::to_string(info.param); });

// Without words (the Windows program) the status keeps its written text through the update.
TEST_F(AppTest, WrittenTextsStayThroughTheUpdate) {
  ReachUpdateOffered();
  std::map<int, std::string> seen;
  window().onProgress = [&](int position) { seen[position] = window().Text(kStatus); };
  dialog().OnUpdate();
  window().RunWorkers();
  ASSERT_EQ(seen.size(), 7u);
  for (const auto& [position, status] : seen)
    EXPECT_EQ(status, Message(msg::kOldFirmware)) << "at " << position;
  EXPECT_EQ(window().Text(kStatus), kCompletion);
}

// After the completion box the reader returns and is checked again: the status never says the
// update is complete beside the bar of that check, in words or in written texts.
TEST_F(AppTest, AfterTheCompletionTheBarAndTheStatusNeverDisagree) {
  for (const bool inWords : {false, true}) {
    SCOPED_TRACE(inWords ? "in words" : "written texts");
    ReachUpdateOffered({kLanguageEnglishUs, WorkerMode::kDeferred, inWords});
    dialog().OnUpdate();
    window().RunWorkers();
    ASSERT_EQ(window().Text(kStatus), kCompletion);

    std::map<int, std::string> seen;
    window().onProgress = [&](int position) { seen[position] = window().Text(kStatus); };
    Notify(DeviceChange::kArrived);
    FireTimer(TIMER_DETECT);
    window().RunWorkers();
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [position, status] : seen) {
      EXPECT_EQ(status, inWords ? Message(msg::kCheckingDevice) : "") << "at " << position;
    }
    EXPECT_FALSE(window().Visible(kUpdate)) << "no offer beside a running check";
    FireTimer(TIMER_REPORT);
    EXPECT_EQ(window().Text(kStatus), Message(msg::kUpToDate));
    EXPECT_EQ(window().progress.back(), 100);
  }
}

}  // namespace
}  // namespace kq::testing
