#include <gtest/gtest.h>

#include "app_fixture.h"

namespace kq::testing {
namespace {

struct LanguageCase {
  const char* name;
  LanguageId language;
  const char* connectDevice;
  const char* oldFirmwareStart;
  const char* upToDate;
};

class StatusTexts : public AppTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StatusTexts, FollowTheInterfaceLanguage) {
  const LanguageCase& c = GetParam();
  Start(NoReader(), {c.language});
  EXPECT_EQ(window().Text(kStatus), c.connectDevice);

  Start(OneReader(FirmwareChoice::Current()), {c.language});
  FinishCheckAndReport();
  EXPECT_EQ(window().Text(kStatus), c.upToDate);

  ReachUpdateOffered({c.language});
  EXPECT_EQ(window().Text(kStatus).rfind(c.oldFirmwareStart, 0), 0u) << window().Text(kStatus);
}

// Message 528 lives in a block only the Japanese table has: the completion reads Japanese in
// every language, and never falls back to 102.
TEST_P(StatusTexts, CompletionIsJapaneseInEveryLanguage) {
  ReachUpdateOffered({GetParam().language});
  dialog().OnUpdate();
  window().RunWorkers();
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(window().boxes[0].text, "              アップデート完了");
  EXPECT_EQ(window().Text(kStatus), "アップデート完了");
  EXPECT_EQ(window().Text(kUpdate), "アップデート");
  EXPECT_EQ(window().Text(kExit), "終了");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, StatusTexts,
    ::testing::Values(LanguageCase{"English", kLanguageEnglishUs, "Please connect an USB device.",
                                   "The FW in the device is an older version.",
                                   "The FW in the device is the latest version."},
                      LanguageCase{"Chinese", kLanguageChineseTaiwan, "請插入USB裝置",
                                   "裝置中為較舊的韌體版本", "裝置中的韌體已經是最新版本"},
                      LanguageCase{"Japanese", kLanguageJapanese, "該当製品を接続してください",
                                   "接続中製品のFWは旧バージョンです。",
                                   "接続している製品のFWは最新です。"},
                      // A language the program lacks: the platform's loader serves English.
                      LanguageCase{"German", 1031, "Please connect an USB device.",
                                   "The FW in the device is an older version.",
                                   "The FW in the device is the latest version."}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kq::testing
