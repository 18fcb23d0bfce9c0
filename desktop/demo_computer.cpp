#include "desktop/demo_computer.h"

#include <QTimer>
#include <utility>

#include "platform/common/file_lock.h"
#include "platform/qt/qt_window_system.h"

namespace kq {
namespace {

void ShareThePersistFiles(EmulatedSystem& system) {
  system.ShareThePersistFiles(
      {[](const std::string& path) -> std::unique_ptr<DiskClaim> { return TryLockFile(path); },
       FileLocked});
}

}  // namespace

EmulatorSetup DemoComputer::DemoSetup(std::optional<std::string> persist) {
  EmulatorSetup setup;
  EmulatedReaderSetup reader;
  reader.chipType = 1;
  reader.firmware = FirmwareChoice::Old();
  reader.persist = std::move(persist);
  setup.readers.push_back(reader);
  setup.otherUsbDevices = 1;
  return setup;
}

std::unique_ptr<DemoComputer> DemoComputer::Create(const EmulatorSetup& setup, DemoOptions options,
                                                   std::string& error) {
  EmulatedSystemResult created = EmulatedSystem::Create(setup);
  if (!created.system) {
    error = created.error;
    return nullptr;
  }
  ShareThePersistFiles(*created.system);
  return std::unique_ptr<DemoComputer>(new DemoComputer(std::move(created.system), options));
}

DemoComputer::DemoComputer(std::unique_ptr<EmulatedSystem> system, DemoOptions options)
    : system_(std::move(system)), options_(options) {
  if (options_.realPace)
    pacedTransport_.emplace(system_->scsi(), system_->clock(), realClock_);
}

DemoComputer::~DemoComputer() {
  StopForwarding();
}

DiscoveryPorts DemoComputer::Discovery() {
  DiscoveryPorts ports = system_->ports();
  if (pacedTransport_)
    return DiscoveryPorts{ports.tree, ports.mutexes,
                          CommandChannel{*pacedTransport_, ports.channel.clock}};
  return ports;
}

void DemoComputer::ForwardDeviceChanges(QtWindowSystem& window) {
  const uint32_t returnDelayMs = options_.returnAnnouncedAfterMs;
  system_->tree().SetDeviceChangeListener([&window, returnDelayMs](const DeviceChangeEvent& event) {
    const DeviceChange change = event.change;
    window.Post([&window, change, returnDelayMs] {
      if (change == DeviceChange::kArrived && returnDelayMs > 0) {
        QTimer::singleShot(static_cast<int>(returnDelayMs), &window.Dialog(),
                           [&window, change] { window.DeliverDeviceChange(change); });
        return;
      }
      window.DeliverDeviceChange(change);
    });
  });
}

void DemoComputer::StopForwarding() {
  system_->tree().SetDeviceChangeListener({});
}

}  // namespace kq
