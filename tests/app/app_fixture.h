#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "app/program_version.h"
#include "app/window_ids.h"
#include "emulator/emulated_system.h"
#include "scripted_window.h"

namespace kq::testing {

// The program's version resource as the test sets it.
class FakeVersionSource final : public ProgramVersionSource {
 public:
  std::optional<FileVersion> ReadFileVersion() const override { return version; }
  std::optional<FileVersion> version = FileVersion{0x00010000, 0x00020010};  // 1.0.2.16
};

// The carried firmware image, which a test may take away or change.
class TestResources final : public Resources {
 public:
  TestResources();
  std::span<const uint8_t> FirmwareImageBytes() const override;
  std::optional<std::string> LoadString(MessageId) const override { return std::nullopt; }

  // Makes the FW1 identification text unreadable: the image still loads, without an FW1 version.
  void BreakFw1Identification();
  bool missing = false;

 private:
  std::vector<uint8_t> image_;
};

inline constexpr int kExit = static_cast<int>(ControlId::kExit);
inline constexpr int kUpdate = static_cast<int>(ControlId::kUpdate);
inline constexpr int kProgress = static_cast<int>(ControlId::kProgress);
inline constexpr int kStatus = static_cast<int>(ControlId::kStatus);

// A reader whose storage holds the given firmware.
EmulatedReaderSetup ReaderWith(FirmwareChoice firmware, uint8_t chipType = 1);
EmulatorSetup OneReader(FirmwareChoice firmware, uint8_t chipType = 1);
EmulatorSetup NoReader();

struct AppOptions {
  LanguageId language = kLanguageEnglishUs;
  WorkerMode mode = WorkerMode::kDeferred;
  // The status field names every step in words, as the Linux window's does.
  bool inWords = false;
};

// The main window against the scripted window system and an emulated computer. The emulated
// device tree's notifications reach the window as posted events, as they would on a real system.
class AppTest : public ::testing::Test {
 public:
  // Threads: lets a worker that is still running finish before the window goes.
  void TearDown() override;

  // Builds everything and runs OnInitDialog.
  void Start(const EmulatorSetup& setup, AppOptions options);
  void Start(const EmulatorSetup& setup) { Start(setup, AppOptions{}); }
  // Builds everything but leaves OnInitDialog to the test.
  void Create(const EmulatorSetup& setup, AppOptions options);
  // The program ends without a word (the computer's power went) and is started again on the same
  // computer: a new window, which knows nothing of the old one but the readers and the records.
  void StartProgramAgain();

  CKQ4806FwUpdateToolDlg& dialog() { return *dialog_; }
  ScriptedWindow& window() { return *window_; }
  EmulatedSystem& system() { return *system_; }
  ReaderController& reader() { return system_->reader(0); }

  // The timer must be armed; the window's handler runs as the platform would call it.
  void FireTimer(uint32_t timerId);
  void Notify(DeviceChange change) { dialog_->OnDeviceChange(change); }
  // Deferred workers run to their end; the report timer fires if the check armed it.
  void FinishCheckAndReport();
  // From start-up with a reader of old firmware: the state "Update offered".
  void ReachUpdateOffered(AppOptions options = {});
  // Every SPI command to the flash fails from now on: an update cannot erase.
  void BreakFlashWrites();

  // Workers on threads of their own; the test thread is the window's thread and handles its
  // queue, as the platform's message loop would.
  void StartThreaded(const EmulatorSetup& setup) {
    Start(setup, {kLanguageEnglishUs, WorkerMode::kThreads});
  }
  void PumpUntilWorkerEnded() {
    window().PumpUntil([this] { return !dialog().WorkerRunning(); });
  }
  std::string Message(MessageId id) const;

  TestResources resources;
  FakeVersionSource version;
  int notificationsDelivered = 0;

 private:
  LanguageId language_ = kLanguageEnglishUs;
  WorkerMode mode_ = WorkerMode::kDeferred;
  bool inWords_ = false;
  void CreateWindow();

  std::unique_ptr<EmulatedSystem> system_;
  std::unique_ptr<ScriptedWindow> window_;
  std::unique_ptr<CKQ4806FwUpdateToolDlg> dialog_;
};

// What the user sees, for comparing whole window states in one assertion.
struct Seen {
  std::string status;
  bool statusVisible = false;
  bool updateVisible = false;
  bool updateEnabled = false;
  bool progressVisible = false;
  std::optional<int> focus;
  int32_t busy = 0;
  bool operator==(const Seen&) const = default;
};
Seen SeenIn(const ScriptedWindow& window, const CKQ4806FwUpdateToolDlg& dialog);
void PrintTo(const Seen& seen, std::ostream* out);

}  // namespace kq::testing
