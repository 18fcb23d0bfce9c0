#include <gtest/gtest.h>

#include "app_fixture.h"

namespace kq::testing {
namespace {

struct ClosingCase {
  LanguageId language;
  bool inWords;
};

class ClosingNotice : public AppTest, public ::testing::WithParamInterface<ClosingCase> {
 protected:
  AppOptions Options() const {
    return {GetParam().language, WorkerMode::kDeferred, GetParam().inWords};
  }
  bool Says(const std::string& status, MessageId id) const {
    return status.find(Message(id)) != std::string::npos;
  }
};

// Exit while the update writes: the status says at once that the close was heard and that the
// window closes by itself once the reader is safe; it keeps saying so beside the completion box,
// and the window ends after the box.
TEST_P(ClosingNotice, AClosePostponedByTheUpdateIsSaidUntilTheWindowEnds) {
  ReachUpdateOffered(Options());
  std::string atTheClose;
  std::string laterInTheUpdate;
  window().onProgress = [&](int position) {
    if (position == 50) {
      dialog().OnCancel();
      atTheClose = window().Text(kStatus);
    } else if (position == 70) {
      laterInTheUpdate = window().Text(kStatus);
    }
  };
  std::string duringBox;
  window().whileBoxOpen = [&](const ShownBox&) { duringBox = window().Text(kStatus); };
  dialog().OnUpdate();
  window().RunWorkers();

  EXPECT_TRUE(Says(atTheClose, msg::kClosesWhenSafe)) << atTheClose;
  EXPECT_TRUE(Says(laterInTheUpdate, msg::kClosesWhenSafe)) << laterInTheUpdate;
  EXPECT_TRUE(Says(duringBox, msg::kClosesWhenSafe)) << duringBox;
  // What the update says stays readable above the notice.
  const MessageId update = GetParam().inWords ? msg::kWritingFirmware : msg::kOldFirmware;
  EXPECT_EQ(atTheClose.rfind(Message(update), 0), 0u) << atTheClose;
  EXPECT_EQ(window().endResult, kDialogResultCancel);
  EXPECT_EQ(reader().RestartCount(), 1u);
}

TEST_P(ClosingNotice, AClosePostponedByTheCheckIsSaid) {
  Create(OneReader(FirmwareChoice::Old()), Options());
  std::string atTheClose;
  window().onProgress = [&](int position) {
    if (position == 30) {
      dialog().OnCancel();
      atTheClose = window().Text(kStatus);
    }
  };
  dialog().OnInitDialog();
  window().RunWorkers();
  EXPECT_TRUE(Says(atTheClose, msg::kClosesWhenSafe)) << atTheClose;
  EXPECT_EQ(window().endResult, kDialogResultCancel);
}

INSTANTIATE_TEST_SUITE_P(Languages, ClosingNotice,
                         ::testing::Values(ClosingCase{kLanguageEnglishUs, false},
                                           ClosingCase{kLanguageEnglishUs, true},
                                           ClosingCase{kLanguageJapanese, true},
                                           ClosingCase{kLanguageChineseTaiwan, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.language) +
                                  (info.param.inWords ? "InWords" : "WrittenTexts");
                         });

}  // namespace
}  // namespace kq::testing
