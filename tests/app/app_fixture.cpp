#include "app_fixture.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "device/vendor_commands.h"
#include "image/version_text.h"
#include "res/carried_firmware.h"

namespace kq::testing {

TestResources::TestResources() {
  const std::span<const uint8_t> carried = CarriedFirmwareImage();
  image_.assign(carried.begin(), carried.end());
}

std::span<const uint8_t> TestResources::FirmwareImageBytes() const {
  if (missing)
    return {};
  return image_;
}

void TestResources::BreakFw1Identification() {
  const auto at = std::search(image_.begin(), image_.end(), kFw1Marker.begin(), kFw1Marker.end(),
                              [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); });
  ASSERT_NE(at, image_.end()) << "the carried image has no FW1 identification text";
  *at = 'X';
}

EmulatedReaderSetup ReaderWith(FirmwareChoice firmware, uint8_t chipType) {
  EmulatedReaderSetup reader;
  reader.chipType = chipType;
  reader.firmware = std::move(firmware);
  return reader;
}

EmulatorSetup OneReader(FirmwareChoice firmware, uint8_t chipType) {
  EmulatorSetup setup;
  setup.readers.push_back(ReaderWith(std::move(firmware), chipType));
  return setup;
}

EmulatorSetup NoReader() {
  EmulatorSetup setup;
  setup.otherUsbDevices = 1;  // a keyboard: discovery has something to look at and refuse
  return setup;
}

void AppTest::Create(const EmulatorSetup& setup, AppOptions options) {
  dialog_.reset();
  window_.reset();
  system_.reset();
  language_ = options.language;
  mode_ = options.mode;
  inWords_ = options.inWords;
  auto created = EmulatedSystem::Create(setup);
  ASSERT_TRUE(created.system) << created.error;
  system_ = std::move(created.system);
  CreateWindow();
}

void AppTest::StartProgramAgain() {
  system_->tree().SetDeviceChangeListener({});
  dialog_.reset();
  window_.reset();
  CreateWindow();
  dialog_->OnInitDialog();
}

void AppTest::CreateWindow() {
  window_ = std::make_unique<ScriptedWindow>(language_, mode_);
  dialog_ = std::make_unique<CKQ4806FwUpdateToolDlg>(
      MainWindowPorts{*window_, resources, version, system_->ports(), &system_->records()});
  dialog_->DescribeStepsInWords(inWords_);
  ScriptedWindow* window = window_.get();
  CKQ4806FwUpdateToolDlg* dialog = dialog_.get();
  // The platform delivers device notifications as window messages, on the window's thread.
  system_->tree().SetDeviceChangeListener([this, window, dialog](const DeviceChangeEvent& event) {
    window->Post([this, dialog, change = event.change] {
      ++notificationsDelivered;
      dialog->OnDeviceChange(change);
    });
  });
}

void AppTest::TearDown() {
  if (mode_ == WorkerMode::kThreads && dialog_ && dialog_->WorkerRunning())
    window_->PumpUntil([this] { return !dialog_->WorkerRunning(); });
  if (system_)
    system_->tree().SetDeviceChangeListener({});
}

void AppTest::Start(const EmulatorSetup& setup, AppOptions options) {
  Create(setup, options);
  if (dialog_)
    dialog_->OnInitDialog();
}

void AppTest::FireTimer(uint32_t timerId) {
  ASSERT_TRUE(window_->TimerArmed(timerId)) << "timer " << timerId << " is not armed";
  dialog_->OnTimer(timerId);
}

void AppTest::FinishCheckAndReport() {
  window_->RunWorkers();
  if (window_->TimerArmed(TIMER_REPORT))
    dialog_->OnTimer(TIMER_REPORT);
}

void AppTest::BreakFlashWrites() {
  CommandFault fault;
  fault.opcode = kOpSpiCommandOut;
  fault.count = 1000000;
  reader().AddCommandFault(fault);
}

void AppTest::ReachUpdateOffered(AppOptions options) {
  Start(OneReader(FirmwareChoice::Old()), options);
  FinishCheckAndReport();
  ASSERT_EQ(window_->Text(kStatus), Message(msg::kOldFirmware));
  ASSERT_TRUE(window_->Visible(kUpdate));
}

std::string AppTest::Message(MessageId id) const {
  return LoadStringFor(language_, id).value_or("(missing)");
}

Seen SeenIn(const ScriptedWindow& window, const CKQ4806FwUpdateToolDlg& dialog) {
  return {window.Text(kStatus),
          window.Visible(kStatus),
          window.Visible(kUpdate),
          window.Enabled(kUpdate),
          window.Visible(kProgress),
          window.focus,
          dialog.Busy()};
}

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{status \"" << seen.status << "\"" << (seen.statusVisible ? " shown" : " hidden")
       << ", update " << (seen.updateVisible ? "shown" : "hidden")
       << (seen.updateEnabled ? "/enabled" : "/disabled") << ", progress "
       << (seen.progressVisible ? "shown" : "hidden") << ", focus "
       << (seen.focus ? std::to_string(*seen.focus) : "none") << ", busy " << seen.busy << "}";
}

}  // namespace kq::testing
