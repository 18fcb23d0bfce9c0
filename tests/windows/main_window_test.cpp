#include <gtest/gtest.h>

#include "platform/windows/win32_api.h"

#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "app/window_ids.h"
#include "emulator/emulated_system.h"
#include "platform/windows/main_window.h"
#include "platform/windows/module_resources.h"
#include "platform/windows/module_version_source.h"
#include "window_scenario.h"

namespace kq::testing {
namespace {

constexpr int kExit = static_cast<int>(ControlId::kExit);
constexpr int kUpdate = static_cast<int>(ControlId::kUpdate);
constexpr int kProgress = static_cast<int>(ControlId::kProgress);
constexpr int kStatus = static_cast<int>(ControlId::kStatus);

// The main window as a real dialog of this program's templates, on emulated readers whose
// restarts reach it as device notifications.
class Win32MainWindowTest : public ::testing::Test {
 public:
  void SetUpSystem(const EmulatorSetup& setup) {
    EmulatedSystemResult created = EmulatedSystem::Create(setup);
    ASSERT_TRUE(created.system) << created.error;
    system_ = std::move(created.system);
    dialog_ = std::make_unique<CKQ4806FwUpdateToolDlg>(
        MainWindowPorts{window_, resources_, version_, system_->ports(), &system_->records()});
    system_->tree().SetDeviceChangeListener([this](const DeviceChangeEvent& event) {
      ++notificationsPosted_;
      window_.PostDeviceChange(event.change);
    });
  }

  void TearDown() override {
    if (system_)
      system_->tree().SetDeviceChangeListener({});
  }

  // Runs the dialog modally while the scenario plays; returns the run's result.
  int Run(std::vector<WindowScenario::Step> steps) {
    WindowScenario scenario(std::move(steps), [this] { return window_.Handle(); });
    const int result = window_.RunModal(*dialog_);
    EXPECT_TRUE(scenario.Finished()) << scenario.Failure();
    return result;
  }

  HWND Dialog() const { return window_.Handle(); }
  std::string Message(MessageId id) const { return resources_.LoadString(id).value_or("?"); }
  bool Focused(int control) const { return GetFocus() == GetDlgItem(Dialog(), control); }

  // Steps that are checks: they run once and are done.
  static WindowScenario::Step Check(std::function<void()> check) {
    return [check = std::move(check)] {
      check();
      return true;
    };
  }
  WindowScenario::Step Post(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    return [this, message, wParam, lParam] {
      PostMessageW(Dialog(), message, wParam, lParam);
      return true;
    };
  }
  // As the system delivers device notifications: sent, not posted.
  WindowScenario::Step Send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    return [this, message, wParam, lParam] {
      SendMessageW(Dialog(), message, wParam, lParam);
      return true;
    };
  }
  WindowScenario::Step WaitForStatus(MessageId id) {
    return
        [this, id] { return Dialog() != nullptr && ControlText(Dialog(), kStatus) == Message(id); };
  }

  Win32MainWindow window_;
  ModuleResources resources_;
  ModuleVersionSource version_;
  std::unique_ptr<EmulatedSystem> system_;
  std::unique_ptr<CKQ4806FwUpdateToolDlg> dialog_;
  std::atomic<int> notificationsPosted_{0};
};

EmulatorSetup OneReaderWithOldFirmware() {
  EmulatorSetup setup;
  setup.readers.emplace_back();
  setup.readers.back().firmware = FirmwareChoice::Old();
  return setup;
}

TEST_F(Win32MainWindowTest, StartsWithItsCaptionJapaneseButtonsAndAskForAReader) {
  EmulatorSetup keyboardOnly;
  keyboardOnly.otherUsbDevices = 1;
  SetUpSystem(keyboardOnly);
  const int result = Run({
      WaitForStatus(msg::kConnectDevice),
      Check([this] {
        HWND dialog = Dialog();
        EXPECT_EQ(WindowText(dialog), "TVR-KD27QX FW Update Tool_v.1.0.2.16");
        EXPECT_EQ(ControlText(dialog, kUpdate), "アップデート");
        EXPECT_EQ(ControlText(dialog, kExit), "終了");
        EXPECT_TRUE(ControlVisible(dialog, kStatus));
        EXPECT_FALSE(ControlVisible(dialog, kUpdate));
        EXPECT_FALSE(ControlVisible(dialog, kProgress));
        EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
        HMENU menu = GetSystemMenu(dialog, FALSE);
        const int items = GetMenuItemCount(menu);
        ASSERT_GE(items, 2);
        EXPECT_EQ(GetMenuItemID(menu, items - 1), IDM_ABOUTBOX);
        EXPECT_EQ(GetMenuState(menu, items - 2, MF_BYPOSITION) & MF_SEPARATOR,
                  static_cast<UINT>(MF_SEPARATOR));
        wchar_t about[64] = {};
        GetMenuStringW(menu, items - 1, about, 64, MF_BYPOSITION);
        EXPECT_STREQ(about, L"&About TVR-KD27QX FW Update Tool");
      }),
      // A notification while idle: a new detection 500 ms later, with the same outcome.
      Check([this] {
        SendMessageW(Dialog(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        EXPECT_EQ(dialog_->Busy(), 1) << "a detection is pending";
      }),
      [this] { return dialog_->Busy() == 0; },
      WaitForStatus(msg::kConnectDevice),
      // Enter with nothing focused ends the dialog the way Exit does.
      Post(WM_COMMAND, IDOK),
  });
  EXPECT_EQ(result, kDialogResultCancel);
}

TEST_F(Win32MainWindowTest, ChecksUpdatesAndChecksAgainAfterTheReaderReturns) {
  SetUpSystem(OneReaderWithOldFirmware());
  int highestProgress = -1;
  int progressHigh = -1;
  bool updateDisabledWhileUpdating = false;
  std::string boxText;
  std::string boxCaption;
  int notificationsWhileBoxOpen = -1;
  HWND box = nullptr;
  const int result = Run({
      WaitForStatus(msg::kOldFirmware),
      Check([this] {
        EXPECT_TRUE(ControlVisible(Dialog(), kUpdate));
        EXPECT_TRUE(ControlEnabled(Dialog(), kUpdate));
        EXPECT_TRUE(Focused(kUpdate));
        EXPECT_FALSE(ControlVisible(Dialog(), kProgress));
      }),
      [this] {
        PostMessageW(GetDlgItem(Dialog(), kUpdate), BM_CLICK, 0, 0);
        return true;
      },
      // The update runs on its worker until its completion box opens.
      [&] {
        // The update sets its range first; before that the bar still shows the check's end.
        HWND progress = GetDlgItem(Dialog(), kProgress);
        progressHigh = static_cast<int>(SendMessageW(progress, PBM_GETRANGE, FALSE, 0));
        if (progressHigh == 80) {
          highestProgress =
              std::max(highestProgress, static_cast<int>(SendMessageW(progress, PBM_GETPOS, 0, 0)));
        }
        updateDisabledWhileUpdating |= !ControlEnabled(Dialog(), kUpdate);
        box = OwnedPopup(Dialog());
        return box != nullptr;
      },
      Check([&] {
        boxText = MessageBoxText(box);
        boxCaption = WindowText(box);
        notificationsWhileBoxOpen = notificationsPosted_;
      }),
      [&] {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
      },
      [this] { return !dialog_->WorkerRunning(); },
      Check([this] {
        EXPECT_EQ(ControlText(Dialog(), kStatus), "アップデート完了");
        EXPECT_FALSE(ControlVisible(Dialog(), kUpdate));
        EXPECT_FALSE(ControlVisible(Dialog(), kProgress));
        EXPECT_EQ(dialog_->Busy(), 0) << "the restart's notifications came while it was busy";
      }),
      // The reader plugged in again.
      Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL),
      WaitForStatus(msg::kUpToDate),
      Check([this] {
        EXPECT_FALSE(ControlVisible(Dialog(), kUpdate));
        EXPECT_TRUE(Focused(kExit));
      }),
      Post(WM_COMMAND, IDCANCEL),
  });
  EXPECT_EQ(result, kDialogResultCancel);
  EXPECT_EQ(boxText, "              アップデート完了");
  EXPECT_EQ(boxCaption, "TVR-KD27QX FW Update Tool");
  EXPECT_EQ(progressHigh, 80);
  EXPECT_EQ(highestProgress, 80);
  EXPECT_TRUE(updateDisabledWhileUpdating);
  EXPECT_GE(notificationsWhileBoxOpen, 2) << "the reader left and returned on its restart";
  EXPECT_EQ(system_->reader(0).RestartCount(), 1u);
}

TEST_F(Win32MainWindowTest, ExitDuringTheUpdateClosesOnlyOnceItHasEnded) {
  SetUpSystem(OneReaderWithOldFirmware());
  HWND box = nullptr;
  bool openAfterExit = false;
  const int result = Run({
      WaitForStatus(msg::kOldFirmware),
      [this] {
        PostMessageW(GetDlgItem(Dialog(), kUpdate), BM_CLICK, 0, 0);
        PostMessageW(Dialog(), WM_COMMAND, IDCANCEL, 0);
        return true;
      },
      [&] {
        box = OwnedPopup(Dialog());
        return box != nullptr;
      },
      [&] {
        openAfterExit = IsWindowVisible(Dialog()) != FALSE;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
      },
  });
  EXPECT_EQ(result, kDialogResultCancel);
  EXPECT_TRUE(openAfterExit);
  EXPECT_EQ(system_->reader(0).RestartCount(), 1u) << "the update ran to its end";
}

TEST_F(Win32MainWindowTest, AboutBoxShowsTheVersionFromTheSystemMenu) {
  EmulatorSetup keyboardOnly;
  keyboardOnly.otherUsbDevices = 1;
  SetUpSystem(keyboardOnly);
  HWND about = nullptr;
  const int result = Run({
      WaitForStatus(msg::kConnectDevice),
      Post(WM_SYSCOMMAND, IDM_ABOUTBOX),
      [&] {
        about = OwnedPopup(Dialog());
        return about != nullptr;
      },
      Check([&] {
        EXPECT_EQ(WindowText(about), "About TVR-KD27QX FW Update Tool");
        EXPECT_EQ(ControlText(about, 1001), "FW Update Tool for TVR-KD27QX 1.0.2.16");
        EXPECT_EQ(ControlText(about, 1002), "Copyright (C) Quintrel Technology Inc.");
        EXPECT_EQ(ControlText(about, 1003), "All rights reserved.");
      }),
      [&] {
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        return true;
      },
      [&] { return OwnedPopup(Dialog()) == nullptr; },
      Post(WM_COMMAND, IDCANCEL),
  });
  EXPECT_EQ(result, kDialogResultCancel);
}

}  // namespace
}  // namespace kq::testing
