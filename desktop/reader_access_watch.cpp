#include "desktop/reader_access_watch.h"

#include "ports/device_text.h"

namespace kq {

class ReaderAccessWatch::WatchedTree final : public DeviceTree {
 public:
  WatchedTree(DeviceTree& inner, ReaderAccessWatch& watch) : inner_(inner), watch_(watch) {}

  std::unique_ptr<DeviceInfoSet> OpenSet(InterfaceClass interfaceClass,
                                         bool currentProfileOnly) override {
    if (interfaceClass == InterfaceClass::kUsbDevice)
      watch_.BeginWalk();
    return inner_.OpenSet(interfaceClass, currentProfileOnly);
  }
  std::optional<std::u16string> FirstChild(std::u16string_view instanceId) override {
    return inner_.FirstChild(instanceId);
  }
  std::optional<std::u16string> NextSibling(std::u16string_view instanceId) override {
    return inner_.NextSibling(instanceId);
  }
  std::optional<UsbDeviceIdentity> UsbIdentity(std::u16string_view usbInstanceId) override {
    return inner_.UsbIdentity(usbInstanceId);
  }

 private:
  DeviceTree& inner_;
  ReaderAccessWatch& watch_;
};

ReaderAccessWatch::ReaderAccessWatch(DeviceTree& tree)
    : tree_(std::make_unique<WatchedTree>(tree, *this)) {}

ReaderAccessWatch::~ReaderAccessWatch() = default;

DeviceTree& ReaderAccessWatch::Tree() {
  return *tree_;
}

void ReaderAccessWatch::OnCommand(std::u16string_view diskPath, const ScsiCommand&,
                                  const ScsiOutcome& outcome) {
  if (outcome.failure != ScsiFailure::kNoAccess)
    return;
  std::lock_guard hold(lock_);
  deniedNode_ = Utf16ToUtf8(diskPath);
}

std::optional<std::string> ReaderAccessWatch::DeniedNode() const {
  std::lock_guard hold(lock_);
  return deniedNode_;
}

void ReaderAccessWatch::BeginWalk() {
  std::lock_guard hold(lock_);
  deniedNode_.reset();
}

std::string NoAccessText(const std::string& deviceNode) {
  // The menu entry starts the window through pkexec; started by hand, it needs the same.
  return "No access to " + deviceNode +
         ": start the tool from its menu entry, or run "
         "pkexec kq4806-fwupdate.";
}

}  // namespace kq
