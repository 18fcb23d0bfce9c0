#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/demo_folder.h"
#include "window_fixture.h"

namespace kq::testing {
namespace {

struct FolderCase {
  const char* xdgCacheHome;
  const char* home;
  std::optional<std::string> expected;
};

TEST(DemoFolderTest, TheUsersCacheHoldsTheDemo) {
  const FolderCase cases[] = {
      {"/var/cache/u", "/home/u", "/var/cache/u/kq4806-fwupdate/demo"},
      {nullptr, "/home/u", "/home/u/.cache/kq4806-fwupdate/demo"},
      {"", "/home/u", "/home/u/.cache/kq4806-fwupdate/demo"},
      {"relative/cache", "/home/u", "/home/u/.cache/kq4806-fwupdate/demo"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "relative", std::nullopt},
  };
  for (const FolderCase& folder : cases) {
    EXPECT_EQ(DemoFolder(folder.xdgCacheHome, folder.home), folder.expected)
        << (folder.xdgCacheHome ? folder.xdgCacheHome : "(unset)") << " "
        << (folder.home ? folder.home : "(unset)");
  }
}

class DemoReaderTest : public DesktopWindowTest {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "kq-demo-reader-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    ASSERT_EQ(PrepareDemoFolder(folder_), "");
  }
  void TearDown() override {
    DesktopWindowTest::TearDown();
    std::filesystem::remove_all(folder_);
  }

  // One run of the demo on its kept reader, up to the report of its check.
  void RunChecked() {
    DesktopWindowTest::TearDown();
    Start(DemoComputer::DemoSetup(DemoReaderFile(folder_)));
    FinishCheckAndReport();
  }

  std::string folder_;
};

// The demo's reader is a reader: what one run wrote, the next run finds, until it is forgotten.
TEST_F(DemoReaderTest, TheReaderKeepsItsFirmwareBetweenRunsUntilForgotten) {
  RunChecked();
  EXPECT_EQ(Status().toPlainText().toStdString(), Message(msg::kOldFirmware));
  QTest::mouseClick(&UpdateButton(), Qt::LeftButton);
  FinishWorker();
  ASSERT_EQ(modals.seen.size(), 1u);

  RunChecked();
  EXPECT_EQ(Status().toPlainText().toStdString(), Message(msg::kUpToDate));
  EXPECT_FALSE(UpdateButton().isVisible());

  DesktopWindowTest::TearDown();
  ASSERT_EQ(ForgetDemoFolder(folder_), "");
  ASSERT_EQ(PrepareDemoFolder(folder_), "");
  RunChecked();
  EXPECT_EQ(Status().toPlainText().toStdString(), Message(msg::kOldFirmware));
}

}  // namespace
}  // namespace kq::testing
