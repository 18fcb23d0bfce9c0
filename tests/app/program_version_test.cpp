#include <gtest/gtest.h>

#include "app/about_dlg.h"
#include "app/icon_placement.h"
#include "app/program_version.h"
#include "app/window_ids.h"
#include "app_fixture.h"

namespace kq::testing {
namespace {

TEST(GetProgramVersion, FormatsTheFourNumbersOrLeavesTheTextAsPassed) {
  struct Case {
    const char* name;
    std::optional<FileVersion> version;
    std::string passed;
    bool result;
    std::string text;
  };
  const Case cases[] = {
      {"Release", FileVersion{0x00010000, 0x00020010}, "", true, "1.0.2.16"},
      {"AllZeroIsStillAVersion", FileVersion{0, 0}, "", true, "0.0.0.0"},
      {"WordsAreUnsigned", FileVersion{0xFFFFFFFF, 0x8000FFFE}, "", true,
       "65535.65535.32768.65534"},
      {"Unreadable", std::nullopt, "", false, ""},
      {"UnreadableKeepsWhatWasPassed", std::nullopt, "x", true, "x"},
  };
  for (const Case& c : cases) {
    FakeVersionSource source;
    source.version = c.version;
    std::string text = c.passed;
    EXPECT_EQ(GetProgramVersion(source, text), c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(CentredIconOrigin, CentresRoundingTowardZero) {
  EXPECT_EQ(CentredIconOrigin(160, 160, 32, 32), (IconOrigin{64, 64}));
  EXPECT_EQ(CentredIconOrigin(161, 33, 32, 32), (IconOrigin{65, 1}));
  // A client area smaller than the icon: the half pixel is cut toward zero, not toward minus.
  EXPECT_EQ(CentredIconOrigin(28, 0, 32, 32), (IconOrigin{-1, -15}));
}

// The About box as the window system would run it.
DialogRun RunAbout(const FakeVersionSource& source) {
  ScriptedWindow window;
  CAboutDlg about(source);
  window.RunModalDialog(kAboutDialogTemplate, about);
  return window.dialogs.at(0);
}

TEST(AboutBox, ShowsTheProgramVersionAndFixedLines) {
  const DialogRun run = RunAbout(FakeVersionSource{});
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.caption, "About TVR-KD27QX FW Update Tool");
  EXPECT_EQ(run.texts, (std::map<int, std::string>{
                           {1001, "FW Update Tool for TVR-KD27QX 1.0.2.16"},
                           {1002, "Copyright (C) Quintrel Technology Inc."},
                           {1003, "All rights reserved."},
                       }));
}

TEST(AboutBox, OpensForVersionZero) {
  FakeVersionSource source;
  source.version = FileVersion{0, 0};
  const DialogRun run = RunAbout(source);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.texts.at(1001), "FW Update Tool for TVR-KD27QX 0.0.0.0");
}

TEST(AboutBox, ClosesUnseenWithoutAVersion) {
  FakeVersionSource source;
  source.version = std::nullopt;
  const DialogRun run = RunAbout(source);
  EXPECT_FALSE(run.shown);
  EXPECT_EQ(run.result, kDialogResultCancel);
  EXPECT_TRUE(run.caption.empty());
  EXPECT_TRUE(run.texts.empty());
}

}  // namespace
}  // namespace kq::testing
