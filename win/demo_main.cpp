// The window program on emulated card readers, for trying the tool without hardware:
//
//   kq4806-fwupdate-demo.exe [EMULATOR_FILE | --reset]
//
// EMULATOR_FILE describes the emulated hardware as kq4806-fwtool --emulate reads it; without
// one, a single reader attached that starts on the old firmware and keeps what it is given
// between runs, with the journals and backups of its updates, in
// %LOCALAPPDATA%\kq4806-fwupdate\demo: an update cut short (the demo killed while it writes) is
// offered to be finished by the next run. --reset puts that reader back on the old firmware and
// forgets its records. The readers answer at the pace of real ones, and their restart after an
// update reaches the window as device notifications: the departure at once, the return once the
// computer would have enumerated the reader anew.
#include "platform/windows/win32_api.h"

#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app/application.h"
#include "emulator/emulated_system.h"
#include "emulator/emulator_file.h"
#include "emulator/paced_transport.h"
#include "platform/common/file_lock.h"
#include "platform/windows/application_platform.h"
#include "platform/windows/main_window.h"
#include "platform/windows/module_file_name.h"
#include "platform/windows/module_resources.h"
#include "platform/windows/module_version_source.h"
#include "platform/windows/state_directory_windows.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_clock.h"

namespace kq {
namespace {

// A restarted reader is back on the bus at once in the emulator; a real one is announced again
// only after the computer has enumerated it anew, about this long after it left.
constexpr std::chrono::milliseconds kReturnAnnouncedAfter{2000};

// Passes the emulated readers' notifications on to the window as the computer would: a
// departure at once, a return after the reader's re-enumeration. Stop before the window goes.
class DeviceAnnouncer {
 public:
  explicit DeviceAnnouncer(Win32MainWindow& window) : window_(window), thread_([this] { Run(); }) {}
  ~DeviceAnnouncer() { Stop(); }
  DeviceAnnouncer(const DeviceAnnouncer&) = delete;
  DeviceAnnouncer& operator=(const DeviceAnnouncer&) = delete;

  // From the thread of the command that made the reader leave or return.
  void Announce(DeviceChange change) {
    if (change != DeviceChange::kArrived) {
      window_.PostDeviceChange(change);
      return;
    }
    std::lock_guard hold(lock_);
    due_.push_back(std::chrono::steady_clock::now() + kReturnAnnouncedAfter);
    wake_.notify_one();
  }

  // Returns announced after this are dropped.
  void Stop() {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void Run() {
    std::unique_lock hold(lock_);
    while (!stopping_) {
      if (due_.empty()) {
        wake_.wait(hold);
      } else if (std::chrono::steady_clock::now() >= due_.front()) {
        due_.pop_front();
        window_.PostDeviceChange(DeviceChange::kArrived);  // posts, never waits
      } else {
        wake_.wait_until(hold, due_.front());
      }
    }
  }

  Win32MainWindow& window_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::chrono::steady_clock::time_point> due_;
  bool stopping_ = false;
  std::thread thread_;
};

// Where the demo's own reader and its records live between runs; nothing when there is no such
// place, and the reader then lives for this run only.
std::optional<std::filesystem::path> DemoFolder() {
  const std::optional<std::wstring> state = DefaultWindowsStateDirectory();
  if (!state)
    return std::nullopt;
  return std::filesystem::path(*state) / L"demo";
}

// The demo's own reader: the old firmware at first, kept in the demo's folder.
EmulatorSetup DemoReader(const std::optional<std::filesystem::path>& folder) {
  EmulatorSetup setup;
  setup.readers.emplace_back();
  setup.readers.back().firmware = FirmwareChoice::Old();
  if (folder)
    setup.readers.back().persist = Utf8FromWide((*folder / L"reader.bin").wstring());
  return setup;
}

// The demo's folder ready for use, emptied first for --reset; nothing when it cannot be made.
std::optional<std::filesystem::path> PreparedDemoFolder(bool reset) {
  std::optional<std::filesystem::path> folder = DemoFolder();
  if (!folder)
    return std::nullopt;
  std::error_code error;
  if (reset)
    std::filesystem::remove_all(*folder, error);
  std::filesystem::create_directories(*folder, error);
  if (error)
    return std::nullopt;
  return folder;
}

// The emulator file named on the command line, or the demo's own reader; false with an error
// text when the file cannot be used. `folder` is the demo's folder when its own reader is used.
bool ReadSetup(EmulatorSetup& setup, std::optional<std::filesystem::path>& folder,
               std::string& error) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  const bool reset = arguments && count == 2 && std::wstring(arguments.get()[1]) == L"--reset";
  if (!arguments || count < 2 || reset) {
    folder = PreparedDemoFolder(reset);
    setup = DemoReader(folder);
    return true;
  }
  const EmulatorFileResult file = LoadEmulatorFile(Utf8FromWide(arguments.get()[1]));
  if (!file.ok()) {
    error = file.error;
    return false;
  }
  setup = file.setup;
  return true;
}

int Fail(const std::string& error) {
  MessageBoxW(nullptr, WideFromUtf8(error).c_str(), ModuleBaseName(nullptr).c_str(),
              MB_OK | MB_ICONERROR);
  return 2;
}

int RunDemo(HINSTANCE instance) {
  EmulatorSetup setup;
  std::optional<std::filesystem::path> folder;
  std::string error;
  if (!ReadSetup(setup, folder, error))
    return Fail(error);
  EmulatedSystemResult created = EmulatedSystem::Create(setup);
  if (!created.system)
    return Fail(created.error + " (kq4806-fwupdate-demo.exe --reset starts anew)");
  EmulatedSystem& system = *created.system;
  // Another demo or the command-line tool may want the kept reader at the same time, as two
  // programs may want one real reader: each claims it through the lock on its file.
  system.ShareThePersistFiles(
      {[](const std::string& path) -> std::unique_ptr<DiskClaim> { return TryLockFile(path); },
       FileLocked});
  // The demo's own reader keeps its records beside it; an emulator file's readers theirs for
  // this run only.
  std::unique_ptr<OwnedRecords> keptRecords;
  if (folder)
    keptRecords = MakeStateRecords("records", Utf8FromWide(folder->wstring()));
  UpdateRecords& records = keptRecords ? keptRecords->records() : system.records();
  WindowsClock realClock;
  PacedTransport transport(system.scsi(), system.clock(), realClock);

  const ModuleResources resources(instance);
  const ModuleVersionSource version(instance);
  Win32MainWindow window(instance);
  // A reader that restarts leaves and returns; the window hears of it as of a real device.
  DeviceAnnouncer announcer(window);
  system.tree().SetDeviceChangeListener(
      [&announcer](const DeviceChangeEvent& event) { announcer.Announce(event.change); });
  Win32ApplicationPlatform platform(window);
  CKQ4806FwUpdateToolApp app(
      platform, MainWindowPorts{window, resources, version,
                                DiscoveryPorts{system.tree(), system.mutexes(),
                                               CommandChannel{transport, system.clock()}},
                                &records});
  app.InitInstance();
  system.tree().SetDeviceChangeListener({});
  announcer.Stop();
  if (const std::string saveError = system.SavePersisted(); !saveError.empty())
    return Fail(saveError);
  return 0;
}

}  // namespace
}  // namespace kq

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  return kq::RunDemo(instance);
}
