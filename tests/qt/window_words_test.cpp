/*
 * Checks that the demo window, its About box and its completion box show their texts in each of
 * three languages and show them whole, and that reader-access and Japanese status texts read as
 * meant. The parameterised tests start the fixture's window in one language, drive it to the state
 * under test, and use the ModalAnswerer's whileOpen hook to measure the active modal while it is
 * still open. They then compare the recorded texts with one WindowWords row. Width checks estimate
 * with font metrics whether each label, button and title would be cut off.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/reader_access_watch.h"
#include "window_fixture.h"

namespace kq::testing {
namespace {

// What a person reads in the window in one language.
struct WindowWords {
  // Each text is compared exactly with the widget's text, so shortcut marks such as "&" or "(&A)"
  // stay in it; complete is expected both in the completion box and in the status field.
  LanguageId language;
  const char* update;
  const char* exit;
  const char* menuButton;
  const char* aboutItem;
  const char* aboutTitle;
  const char* productLine;
  const char* licenceLine;
  const char* okButton;
  const char* complete;
};

// Lets gtest name a failing parameter by its language only; the text fields are not printed.
void PrintTo(const WindowWords& words, std::ostream* out) {
  *out << "language " << words.language;
}

// The text of a button as drawn: without the marks of its keyboard shortcut.
QString DrawnText(const QString& text) {
  QString drawn = text;
  // The parenthesised form goes first: "終了(&X)" becomes "終了", while removing '&' first would leave
  // "(X)" behind; "&About" then loses its bare mark and becomes "About".
  drawn.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  drawn.remove(QLatin1Char('&'));
  return drawn;
}

// Whether the button shows its whole text: the text, the icon beside it and the style's margins
// within the button.
bool ButtonTextFits(const QAbstractButton& button) {
  // The style's margin sits on both sides of the text, hence doubled.
  const int margins = 2 * button.style()->pixelMetric(QStyle::PM_ButtonMargin);
  int needed = button.fontMetrics().horizontalAdvance(DrawnText(button.text())) + margins;
  // The icon adds its width plus 4 pixels of spacing: a 60 px text with 6 px margins needs 72 px,
  // and with a 16 px icon 92 px, which fits a 100 px button.
  if (!button.icon().isNull())
    needed += button.iconSize().width() + 4;
  return needed <= button.width();
}

// The labels and buttons of a window whose text is cut off, by their text.
std::vector<std::string> ClippedTexts(const QWidget& window) {
  std::vector<std::string> clipped;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    // Wrapping labels are skipped because they grow in height instead; a label counts as cut off
    // when its preferred width exceeds its actual width.
    if (!label->wordWrap() && label->sizeHint().width() > label->width())
      clipped.push_back(label->text().toStdString());
  }
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisible() && !ButtonTextFits(*button))
      clipped.push_back(button->text().toStdString());
  }
  return clipped;
}

// The width a window manager's title bar needs for the whole title: the title in bold, the
// window's icon and three buttons.
int TitleBarWidth(const QWidget& window) {
  QFont bold = window.font();
  bold.setBold(true);
  // Four 24-pixel slots, one for the icon and three for the buttons, are added to the title's bold
  // width.
  return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + 4 * 24;
}

// Returns the menu's first action that is not a separator, or nullptr when there is none.
QAction* AboutItem(QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator())
      return action;
  }
  return nullptr;
}

class WindowWordsTest : public DesktopWindowTest,
                        public ::testing::WithParamInterface<WindowWords> {};

TEST_P(WindowWordsTest, ButtonsAndMenuSpeakTheLanguageAndShowWhole) {
  const WindowWords& words = GetParam();
  Start(ReaderWithOldFirmware(), words.language);
  FinishCheckAndReport();
  // Stops here because the text and width checks below mean nothing while the Update button is
  // hidden.
  ASSERT_TRUE(UpdateButton().isVisible());

  EXPECT_EQ(UpdateButton().text().toStdString(), words.update);
  EXPECT_EQ(ExitButton().text().toStdString(), words.exit);
  QToolButton& menuButton = window->Dialog().MenuButton();
  EXPECT_EQ(menuButton.text().toStdString(), words.menuButton);
  // The casts give the initializer list one element type.
  for (const QAbstractButton* button :
       {static_cast<QAbstractButton*>(&UpdateButton()),
        static_cast<QAbstractButton*>(&ExitButton()), static_cast<QAbstractButton*>(&menuButton)}) {
    EXPECT_TRUE(ButtonTextFits(*button)) << button->text().toStdString() << " is cut off";
  }
  QAction* about = AboutItem(window->SystemMenu());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text().toStdString(), words.aboutItem);
}

TEST_P(WindowWordsTest, AboutBoxSpeaksTheLanguageAndShowsWhole) {
  const WindowWords& words = GetParam();
  Start(NoReader(), words.language);
  std::vector<std::string> clipped;
  std::string okText;
  int boxWidth = 0;
  int titleBarWidth = 0;
  // The answerer clicks OK right after this hook, so the box must be measured here; the results go
  // to the locals captured by reference and are checked once trigger has returned.
  modals.whileOpen = [&](const SeenModal&) {
    const QWidget* box = QApplication::activeModalWidget();
    clipped = ClippedTexts(*box);
    boxWidth = box->width();
    titleBarWidth = TitleBarWidth(*box);
    // The OK button is found by its object name "control-<id>"; if it is absent okText stays empty
    // and the comparison below fails.
    if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("control-%1").arg(kDialogResultOk)))
      okText = ok->text().toStdString();
  };
  QAction* about = AboutItem(window->SystemMenu());
  ASSERT_NE(about, nullptr);
  about->trigger();

  // Checked straight after trigger, with no pumping, so the box must have been shown and answered
  // before trigger returned.
  ASSERT_EQ(modals.seen.size(), 1u);
  EXPECT_EQ(modals.seen[0].title, words.aboutTitle);
  // operator[] on lines yields an empty string for a missing control id, so a missing line fails
  // as a mismatch.
  EXPECT_EQ(modals.seen[0].lines[kAboutProductLine], words.productLine);
  // The notice line is expected to be identical in every language.
  EXPECT_EQ(modals.seen[0].lines[kAboutNoticeLine], "Copyright (C) Quintrel Technology Inc.");
  EXPECT_EQ(modals.seen[0].lines[kAboutLicenceLine], words.licenceLine);
  EXPECT_EQ(okText, words.okButton);
  EXPECT_EQ(clipped, std::vector<std::string>{});
  EXPECT_GE(boxWidth, titleBarWidth) << "the window manager would elide the box's title";
}

TEST_P(WindowWordsTest, CompletionBoxAndStatusSpeakTheLanguageWithTheWholeTitle) {
  const WindowWords& words = GetParam();
  Start(ReaderWithOldFirmware(), words.language);
  FinishCheckAndReport();
  int boxWidth = 0;
  int titleBarWidth = 0;
  std::vector<std::string> clipped;
  modals.whileOpen = [&](const SeenModal&) {
    const QWidget* box = QApplication::activeModalWidget();
    boxWidth = box->width();
    titleBarWidth = TitleBarWidth(*box);
    clipped = ClippedTexts(*box);
  };
  QTest::mouseClick(&UpdateButton(), Qt::LeftButton);
  // The completion box opens and is answered while this pumps the event loop until the worker
  // reports its end.
  FinishWorker();

  ASSERT_EQ(modals.seen.size(), 1u);
  // The completion box's title is the same in all three languages.
  EXPECT_EQ(modals.seen[0].title, "TVR-KD27QX FW Update Tool");
  EXPECT_EQ(modals.seen[0].text, words.complete);
  EXPECT_GE(boxWidth, titleBarWidth) << "the window manager would elide the box's title";
  EXPECT_EQ(clipped, std::vector<std::string>{});
  EXPECT_EQ(Status().toPlainText().toStdString(), words.complete);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeLanguages, WindowWordsTest,
    ::testing::Values(
        WindowWords{kLanguageEnglishUs, "Update", "Exit", "About",
                    "&About TVR-KD27QX FW Update Tool", "About TVR-KD27QX FW Update Tool",
                    "FW Update Tool for TVR-KD27QX 1.0.2.16", "All rights reserved.", "OK",
                    "Update complete"},
        WindowWords{kLanguageJapanese, "アップデート", "終了", "ヘルプ",
                    "TVR-KD27QX FW Update Tool のバージョン情報(&A)", "バージョン情報",
                    "TVR-KD27QX FWアップデートツール 1.0.2.16", "無断複製・転載を禁じます。", "OK",
                    "アップデート完了"},
        WindowWords{kLanguageChineseTaiwan, "更新", "結束", "關於",
                    "關於 TVR-KD27QX FW Update Tool(&A)", "關於 TVR-KD27QX FW Update Tool",
                    "TVR-KD27QX 韌體更新工具 1.0.2.16", "版權所有。", "確定", "更新完成"}));

// The texts that replace "connect a device" when the reader cannot be reached say so in plain
// words in each language, with the way out, and without the internals (device nodes, lock
// folders, environment variables).
TEST(ReaderAccessWordsTest, EachProblemInEachLanguageIsPlainAndGivesTheWayOut) {
  const LanguageId languages[] = {kLanguageEnglishUs, kLanguageJapanese, kLanguageChineseTaiwan};
  const ReaderAccessProblem problems[] = {ReaderAccessProblem::kNoRights,
                                          ReaderAccessProblem::kNoLockDirectory};
  for (ReaderAccessProblem problem : problems) {
    // seen is reset for each problem, so texts are only compared across languages for the same
    // problem.
    std::vector<std::string> seen;
    for (LanguageId language : languages) {
      const std::string text = ReaderAccessText(language, problem);
      SCOPED_TRACE("language " + std::to_string(language) + ": " + text);
      // Every text must name the command that gives the way out; the jargon search below is
      // case-sensitive.
      EXPECT_NE(text.find("pkexec kq4806-fwupdate"), std::string::npos);
      for (const char* jargon : {"/dev/", "XDG_", "lock"})
        EXPECT_EQ(text.find(jargon), std::string::npos) << jargon;
      for (const std::string& other : seen)
        EXPECT_NE(text, other) << "the same words in two languages";
      seen.push_back(text);
    }
  }
  // The two problems must also get different words from each other, checked here in Japanese.
  EXPECT_NE(ReaderAccessText(kLanguageJapanese, ReaderAccessProblem::kNoRights),
            ReaderAccessText(kLanguageJapanese, ReaderAccessProblem::kNoLockDirectory));
}

// A Japanese window shows no English text where the shared table has one: every status and box
// the procedures can show reads Japanese.
TEST(WindowMessagesTest, JapaneseWindowShowsNoEnglishMessage) {
  // Built directly in Japanese, without the fixture or a computer, because only its string table
  // is read.
  QtWindowSystem window(kLanguageJapanese);
  const MessageId ids[] = {msg::kFwIsLatest,
                           msg::kOldFirmware,
                           msg::kUpToDate,
                           msg::kConnectDevice,
                           msg::kUpdateComplete,
                           msg::kDeviceNotFound,
                           msg::kEraseFailed,
                           msg::kReadBackFailed,
                           msg::kBlockReadFailed,
                           msg::kSectionReadFailed,
                           msg::kVerifyFailed,
                           msg::kWriteFailed,
                           msg::kResetFailed,
                           msg::kNewChip,
                           msg::kInterruptedUpdate,
                           msg::kJournalFailed,
                           msg::kReaderBeingUpdated,
                           msg::kReaderInUse,
                           msg::kNotTheCheckedReader,
                           msg::kJournalNotChosen,
                           msg::kDamagedFirmware};
  for (MessageId id : ids) {
    // A missing string becomes empty and so fails below.
    const std::string text = window.LoadString(id).value_or("");
    // More than three lowercase ASCII letters counts as English: "FW" passes, "abcd" does not, and
    // the bytes of multi-byte UTF-8 characters are all at least 0x80 and never fall in 'a'..'z'.
    const bool english =
        std::count_if(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z'); }) > 3;
    EXPECT_FALSE(text.empty() || english) << id << ": " << text;
  }
}

}  // namespace
}  // namespace kq::testing
