#include <gtest/gtest.h>

#include "app/application.h"
#include "app_fixture.h"

namespace kq::testing {
namespace {

const std::vector<MenuEntry> kAboutMenu = {
    {true, 0, ""},
    {false, IDM_ABOUTBOX, "&About TVR-KD27QX FW Update Tool"},
};

class MainWindowInLanguage : public AppTest, public ::testing::WithParamInterface<LanguageId> {};

TEST_P(MainWindowInLanguage, StartsWithFixedCaptionButtonsAndMenu) {
  Start(NoReader(), {GetParam()});
  const ScriptedWindow& w = window();
  EXPECT_EQ(w.caption, "TVR-KD27QX FW Update Tool_v.1.0.2.16");
  EXPECT_EQ(w.Text(kUpdate), "アップデート");
  EXPECT_EQ(w.Text(kExit), "終了");
  EXPECT_EQ(w.menu, kAboutMenu);
  EXPECT_NE(w.windowIcon, kNoIcon);
  EXPECT_EQ(dialog().OnQueryDragIcon(), w.windowIcon);
  // The status field is hidden in two of the templates; the window shows it anyway.
  EXPECT_TRUE(w.Visible(kStatus));
  EXPECT_FALSE(w.focus.has_value()) << "the focus is left to the report and the procedures";
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowInLanguage,
                         ::testing::Values(kLanguageEnglishUs, kLanguageChineseTaiwan,
                                           kLanguageJapanese));

TEST_F(AppTest, CaptionEndsInVersionMarkWhenTheVersionCannotBeRead) {
  version.version = std::nullopt;
  Start(NoReader());
  EXPECT_EQ(window().caption, "TVR-KD27QX FW Update Tool_v.");
  EXPECT_EQ(window().menu, kAboutMenu);
}

TEST_F(AppTest, AboutItemOpensTheAboutBoxAndChangesNothingElse) {
  Start(NoReader());
  const Seen before = SeenIn(window(), dialog());
  // The platform keeps flags in the low four bits of a system command.
  for (uint32_t command : {IDM_ABOUTBOX, IDM_ABOUTBOX | 0x3}) {
    EXPECT_TRUE(dialog().OnSysCommand(command, 0));
  }
  ASSERT_EQ(window().dialogs.size(), 2u);
  EXPECT_EQ(window().dialogs[0].templateId, kAboutDialogTemplate);
  EXPECT_TRUE(window().dialogs[0].shown);
  EXPECT_EQ(window().dialogs[0].texts.at(kAboutProductLine),
            "FW Update Tool for TVR-KD27QX 1.0.2.16");
  EXPECT_EQ(SeenIn(window(), dialog()), before);
}

TEST_F(AppTest, OtherSystemCommandsGoToDefaultProcessing) {
  Start(NoReader());
  for (uint32_t command : {0xF020u /*minimise*/, 0xF060u /*close*/, 0x0020u, 0x0000u}) {
    EXPECT_FALSE(dialog().OnSysCommand(command, 0)) << command;
  }
  EXPECT_TRUE(window().dialogs.empty());
}

TEST_F(AppTest, PaintsTheIconOnlyWhileMinimised) {
  Start(NoReader());
  EXPECT_FALSE(dialog().OnPaint());
  EXPECT_TRUE(window().drawnIcons.empty());

  window().minimized = true;
  EXPECT_TRUE(dialog().OnPaint());
  EXPECT_EQ(window().drawnIcons, std::vector<IconHandle>{window().windowIcon});
  // In the middle of the 220 x 80 client area, half pixels to the bottom right.
  EXPECT_EQ(window().drawnAt, (std::vector<IconOrigin>{{94, 24}}));
}

// The platform side of the application object, playing a user who closes the window at once.
class ScriptedPlatform final : public ApplicationPlatform {
 public:
  void InitialiseFramework() override { ++initialised; }
  int RunMainWindow(CKQ4806FwUpdateToolDlg& dialog) override {
    mainWindowWhileRunning = app != nullptr && app->MainWindow() == &dialog;
    dialog.OnInitDialog();
    dialog.OnCancel();
    return kDialogResultCancel;
  }
  const CKQ4806FwUpdateToolApp* app = nullptr;
  int initialised = 0;
  bool mainWindowWhileRunning = false;
};

TEST(Application, RunsTheMainWindowOnceAndEndsTheProgram) {
  auto created = EmulatedSystem::Create(NoReader());
  ASSERT_TRUE(created.system);
  ScriptedWindow window;
  TestResources resources;
  FakeVersionSource version;
  ScriptedPlatform platform;
  CKQ4806FwUpdateToolApp app(platform,
                             MainWindowPorts{window, resources, version, created.system->ports(),
                                             &created.system->records()});
  platform.app = &app;

  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(platform.initialised, 1);
  EXPECT_TRUE(platform.mainWindowWhileRunning);
  EXPECT_EQ(window.endResult, kDialogResultCancel);
  EXPECT_EQ(window.caption, "TVR-KD27QX FW Update Tool_v.1.0.2.16");
  EXPECT_EQ(app.MainWindow(), nullptr) << "no pointer to the destroyed window is kept";
}

}  // namespace
}  // namespace kq::testing
