// The window program on emulated card readers, for trying the tool without hardware:
//
//   kq4806-fwupdate-demo.exe [EMULATOR_FILE]
//
// EMULATOR_FILE describes the emulated hardware as kq4806-fwtool --emulate reads it; without
// one, a single reader with the old firmware is attached. The readers answer at the pace of real
// ones, and their restart after an update reaches the window as device notifications.
#include "platform/windows/win32_api.h"

#include <shellapi.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "emulator/emulated_system.h"
#include "emulator/emulator_file.h"
#include "emulator/paced_transport.h"
#include "platform/windows/application_platform.h"
#include "platform/windows/main_window.h"
#include "platform/windows/module_file_name.h"
#include "platform/windows/module_resources.h"
#include "platform/windows/module_version_source.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_clock.h"

namespace kq {
namespace {

EmulatorSetup OneReaderWithOldFirmware() {
  EmulatorSetup setup;
  setup.readers.emplace_back();
  setup.readers.back().firmware = FirmwareChoice::Old();
  return setup;
}

// The emulator file named on the command line, if any; false with an error text when it cannot
// be used.
bool ReadSetup(EmulatorSetup& setup, std::string& error) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!arguments || count < 2) {
    setup = OneReaderWithOldFirmware();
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
  std::string error;
  if (!ReadSetup(setup, error))
    return Fail(error);
  EmulatedSystemResult created = EmulatedSystem::Create(setup);
  if (!created.system)
    return Fail(created.error);
  EmulatedSystem& system = *created.system;
  WindowsClock realClock;
  PacedTransport transport(system.scsi(), system.clock(), realClock);

  const ModuleResources resources(instance);
  const ModuleVersionSource version(instance);
  Win32MainWindow window(instance);
  // A reader that restarts leaves and returns; the window hears of it as of a real device.
  system.tree().SetDeviceChangeListener(
      [&window](const DeviceChangeEvent& event) { window.PostDeviceChange(event.change); });
  Win32ApplicationPlatform platform(window);
  CKQ4806FwUpdateToolApp app(
      platform, MainWindowPorts{window, resources, version,
                                DiscoveryPorts{system.tree(), system.mutexes(),
                                               CommandChannel{transport, system.clock()}},
                                &system.records()});
  app.InitInstance();
  system.tree().SetDeviceChangeListener({});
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
