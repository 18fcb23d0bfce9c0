#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <map>

#include "window_fixture.h"

namespace kq::testing {
namespace {

// The Linux window names the update's phases in the person's language beside the bar, and
// says that a close pressed meanwhile was heard.
TEST_F(DesktopWindowTest, TheUpdateNamesItsPhasesAndAClosePressedMeanwhile) {
  Start(ReaderWithOldFirmware(), kLanguageJapanese);
  FinishCheckAndReport();
  std::map<int, std::string> seen;
  QObject::connect(&Progress(), &QProgressBar::valueChanged, &Progress(), [&](int value) {
    seen[value] = Status().toPlainText().toStdString();
    if (value == 50)
      QTest::keyClick(&window->Dialog(), Qt::Key_Escape);
  });
  QTest::mouseClick(&UpdateButton(), Qt::LeftButton);
  FinishWorker();

  const std::string keep = "\n" + Message(msg::kKeepDeviceConnected);
  EXPECT_EQ(seen[40], Message(msg::kErasingFirmware) + keep);
  EXPECT_EQ(seen[50], Message(msg::kWritingFirmware) + keep);
  EXPECT_EQ(seen[60],
            Message(msg::kReadingFirmwareBack) + keep + "\n" + Message(msg::kClosesWhenSafe))
      << "the close waits, and says so";
  EXPECT_EQ(window->Result(), kDialogResultCancel) << "closed once the update had ended";
  EXPECT_EQ(Reader().RestartCount(), 1u);
}

}  // namespace
}  // namespace kq::testing
