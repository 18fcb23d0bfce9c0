// kq4806-fwupdate-demo: the firmware update tool's window on an emulated card reader that carries
// the old firmware, for trying the tool without a reader. It takes no arguments.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "desktop/demo_computer.h"
#include "desktop/desktop_session.h"
#include "platform/qt/interface_language.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::string error;
  const std::unique_ptr<kq::DemoComputer> computer =
      kq::DemoComputer::Create(kq::DemoComputer::DemoSetup(), kq::DemoOptions{}, error);
  if (!computer) {
    std::fprintf(stderr, "kq4806-fwupdate-demo: %s\n", error.c_str());
    return 1;
  }
  kq::DesktopSession session(kq::InterfaceLanguageFromEnvironment());
  computer->ForwardDeviceChanges(session.Window());
  // The demo's reader forgets everything when the demo ends, and so do its records.
  session.Run(computer->Discovery(), computer->System().records());
  computer->StopForwarding();
  return 0;
}
