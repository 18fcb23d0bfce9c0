#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <map>
#include <ostream>
#include <string>

#include "platform/qt/interface_language.h"
#include "window_fixture.h"

namespace kq::testing {
namespace {

struct LocaleCase {
  std::map<std::string, std::string> environment;
  LanguageId expected;
};

TEST(InterfaceLanguageTest, FirstSetLocaleVariableChoosesTheLanguage) {
  const LocaleCase cases[] = {
      {{{"LANG", "zh_TW.UTF-8"}}, kLanguageChineseTaiwan},
      {{{"LANG", "zh_HK.Big5-HKSCS"}}, kLanguageChineseTaiwan},
      {{{"LANG", "zh_CN.UTF-8"}}, kLanguageEnglishUs},  // Simplified Chinese has no texts here
      {{{"LANG", "zh"}}, kLanguageEnglishUs},
      {{{"LANG", "ja_JP.UTF-8"}}, kLanguageJapanese},
      {{{"LANG", "ja"}}, kLanguageJapanese},
      {{{"LANG", "ja_JP.eucJP@euro"}}, kLanguageJapanese},
      {{{"LANG", "de_DE.UTF-8"}}, kLanguageEnglishUs},
      {{{"LANG", "C"}}, kLanguageEnglishUs},
      {{}, kLanguageEnglishUs},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "zh_TW"}, {"LANG", "en_US"}}, kLanguageJapanese},
      {{{"LC_MESSAGES", "zh_TW"}, {"LANG", "ja_JP"}}, kLanguageChineseTaiwan},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ja_JP"}}, kLanguageJapanese},
      {{{"LC_ALL", "C"}, {"LANG", "ja_JP"}}, kLanguageEnglishUs},
  };
  for (const LocaleCase& locale : cases) {
    const auto lookup = [&locale](const char* name) -> const char* {
      const auto found = locale.environment.find(name);
      return found == locale.environment.end() ? nullptr : found->second.c_str();
    };
    std::string described;
    for (const auto& [name, value] : locale.environment)
      described += name + "=" + value + " ";
    EXPECT_EQ(InterfaceLanguageFromEnvironment(lookup), locale.expected) << described;
  }
}

struct WindowLanguageCase {
  LanguageId language;
  const char* connectReader;  // message 109
  const char* update;
  const char* exit;
  const char* complete;  // message 528
};

void PrintTo(const WindowLanguageCase& language, std::ostream* out) {
  *out << "language " << language.language;
}

class WindowLanguageTest : public DesktopWindowTest,
                           public ::testing::WithParamInterface<WindowLanguageCase> {};

// The status texts, the buttons and the completion text follow the language; the caption, the
// product's name, reads the same in every one.
TEST_P(WindowLanguageTest, TextsFollowTheLanguageTheCaptionDoesNot) {
  Start(NoReader(), GetParam().language);
  EXPECT_EQ(Status().toPlainText().toStdString(), GetParam().connectReader);
  EXPECT_EQ(UpdateButton().text().toStdString(), GetParam().update);
  EXPECT_EQ(ExitButton().text().toStdString(), GetParam().exit);
  EXPECT_EQ(window->Dialog().windowTitle().toStdString(), "TVR-KD27QX FW Update Tool_v.1.0.2.16");
  EXPECT_EQ(window->LoadString(msg::kUpdateComplete), GetParam().complete);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeLanguages, WindowLanguageTest,
    ::testing::Values(
        WindowLanguageCase{kLanguageEnglishUs,
                           "No card reader is connected. Please connect the card reader to a USB "
                           "port of this computer.",
                           "Update", "Exit", "Update complete"},
        WindowLanguageCase{kLanguageChineseTaiwan,
                           "未偵測到讀卡機。請將讀卡機連接到這台電腦的 USB 連接埠。", "更新",
                           "結束", "更新完成"},
        WindowLanguageCase{kLanguageJapanese,
                           "カードリーダーが接続されていません。カードリーダーをこのパソコンのUSB"
                           "ポートに接続してください。",
                           "アップデート", "終了", "アップデート完了"}));

// The controls sit as the template places them: the two buttons side by side with Exit on the
// right, the progress bar below them and the status field below that, all inside the window;
// the Japanese window is the wider one.
TEST(MainDialogLayoutTest, ControlsSitAsTheTemplatePlacesThem) {
  int englishWidth = 0;
  for (LanguageId language : {kLanguageEnglishUs, kLanguageJapanese}) {
    QtWindowSystem window(language);
    const QRect exit = window.Control(2)->geometry();
    const QRect update = window.Control(1006)->geometry();
    const QRect progress = window.Control(1007)->geometry();
    const QRect status = window.Control(1009)->geometry();
    const QRect client = window.Dialog().rect();
    EXPECT_EQ(exit.top(), update.top());
    EXPECT_EQ(exit.size(), update.size());
    EXPECT_LT(update.right(), exit.left());
    EXPECT_LT(exit.bottom(), progress.top());
    EXPECT_LT(progress.bottom(), status.top());
    for (const QRect& control : {exit, update, progress, status})
      EXPECT_TRUE(client.contains(control)) << "language " << language;
    if (language == kLanguageEnglishUs)
      englishWidth = client.width();
    else
      EXPECT_GT(client.width(), englishWidth);
  }
}

}  // namespace
}  // namespace kq::testing
