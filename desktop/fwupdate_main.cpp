// kq4806-fwupdate: the firmware update tool's window for the card readers attached to this
// computer. It takes no arguments and reads no settings.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "desktop/desktop_session.h"
#include "desktop/real_reader_ports.h"
#include "platform/qt/interface_language.h"
#include "platform/qt/udev_device_monitor.h"
#include "recovery/owned_records.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kq::RealReaderPorts readers;
  const kq::LanguageId language = kq::InterfaceLanguageFromEnvironment();
  kq::DesktopSession session(language);
  kq::QtWindowSystem& window = session.Window();
  window.SetNoReaderExplanation([&readers, language]() -> std::optional<std::string> {
    if (const std::optional<kq::ReaderAccessProblem> problem = readers.AccessProblem())
      return kq::ReaderAccessText(language, *problem);
    return std::nullopt;
  });

  std::string error;
  const std::unique_ptr<kq::UdevDeviceMonitor> monitor = kq::UdevDeviceMonitor::Start(
      [&window](kq::DeviceChange change) { window.DeliverDeviceChange(change); }, error);
  if (!monitor) {
    std::fprintf(stderr,
                 "kq4806-fwupdate: %s: readers plugged in later are not noticed; attach the "
                 "reader before starting the tool\n",
                 error.c_str());
  }
  const std::unique_ptr<kq::OwnedRecords> records = kq::MakeStateRecords("");
  session.Run(readers.Discovery(), records->records());
  return 0;
}
