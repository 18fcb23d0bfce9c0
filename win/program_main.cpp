// TVR-KD27QX FW Update Tool: the firmware update tool as a Win32 dialog program over the
// computer's real card readers.
#include "app/application.h"
#include "platform/windows/application_platform.h"
#include "platform/windows/main_window.h"
#include "platform/windows/module_resources.h"
#include "platform/windows/module_version_source.h"
#include "platform/windows/named_mutex_windows.h"
#include "platform/windows/pass_through_transport.h"
#include "platform/windows/setupapi_device_tree.h"
#include "platform/windows/windows_clock.h"
#include "recovery/owned_records.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
  using namespace kq;
  SetupApiDeviceTree tree;
  KernelNamedMutexFactory mutexes;
  PassThroughTransport transport;
  WindowsClock clock;
  const ModuleResources resources(instance);
  const ModuleVersionSource version(instance);
  Win32MainWindow window(instance);
  Win32ApplicationPlatform platform(window);
  const std::unique_ptr<OwnedRecords> records = MakeStateRecords("");
  CKQ4806FwUpdateToolApp app(
      platform, MainWindowPorts{window, resources, version,
                                DiscoveryPorts{tree, mutexes, CommandChannel{transport, clock}},
                                &records->records()});
  app.InitInstance();
  return 0;
}
