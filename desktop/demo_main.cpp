// kq4806-fwupdate-demo: the firmware update tool's window on an emulated card reader, for trying
// the tool without a reader.
//
//   kq4806-fwupdate-demo [--reset]
//
// The reader starts on the old firmware and keeps what it is given between runs, with the
// journals and backups of its updates (see desktop/demo_folder.h): an update cut short (the demo
// killed while it writes) is offered to be finished by the next run. --reset puts the reader
// back on the old firmware and forgets its records.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/demo_computer.h"
#include "desktop/demo_folder.h"
#include "desktop/desktop_session.h"
#include "platform/qt/interface_language.h"
#include "recovery/owned_records.h"

namespace {

// The demo's folder, ready for use; nothing (said on standard error) when the reader cannot be
// kept, in which case it lives for this run only.
std::optional<std::string> UsableDemoFolder(bool reset) {
  const std::optional<std::string> folder =
      kq::DemoFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (!folder) {
    std::fprintf(stderr, "kq4806-fwupdate-demo: no home folder: the reader is not kept\n");
    return std::nullopt;
  }
  std::string error = reset ? kq::ForgetDemoFolder(*folder) : std::string();
  if (error.empty())
    error = kq::PrepareDemoFolder(*folder);
  if (!error.empty()) {
    std::fprintf(stderr, "kq4806-fwupdate-demo: %s: the reader is not kept\n", error.c_str());
    return std::nullopt;
  }
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const bool reset = argc > 1 && std::string_view(argv[1]) == "--reset";
  if (argc > 2 || (argc == 2 && !reset)) {
    std::fprintf(stderr, "usage: kq4806-fwupdate-demo [--reset]\n");
    return 2;
  }
  const std::optional<std::string> folder = UsableDemoFolder(reset);
  std::optional<std::string> readerFile;
  if (folder)
    readerFile = kq::DemoReaderFile(*folder);

  std::string error;
  const std::unique_ptr<kq::DemoComputer> computer =
      kq::DemoComputer::Create(kq::DemoComputer::DemoSetup(readerFile), kq::DemoOptions{}, error);
  if (!computer) {
    std::fprintf(stderr, "kq4806-fwupdate-demo: %s (kq4806-fwupdate-demo --reset starts anew)\n",
                 error.c_str());
    return 1;
  }
  std::unique_ptr<kq::OwnedRecords> keptRecords;
  if (folder)
    keptRecords = kq::MakeStateRecords(kq::kDemoRecordsSubfolder, *folder);
  kq::UpdateRecords& records = keptRecords ? keptRecords->records() : computer->System().records();

  kq::DesktopSession session(kq::InterfaceLanguageFromEnvironment());
  computer->ForwardDeviceChanges(session.Window());
  session.Run(computer->Discovery(), records);
  computer->StopForwarding();
  if (const std::string saveError = computer->System().SavePersisted(); !saveError.empty()) {
    std::fprintf(stderr, "kq4806-fwupdate-demo: %s\n", saveError.c_str());
    return 1;
  }
  return 0;
}
