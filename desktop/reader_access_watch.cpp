#include "desktop/reader_access_watch.h"

#include <utility>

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

 private:
  DeviceTree& inner_;
  ReaderAccessWatch& watch_;
};

class ReaderAccessWatch::WatchedDevice final : public ScsiDevice {
 public:
  WatchedDevice(std::unique_ptr<ScsiDevice> inner, ReaderAccessWatch& watch)
      : inner_(std::move(inner)), watch_(watch) {}

  bool Execute(PassThroughRequest& request) override {
    const bool executed = inner_->Execute(request);
    if (!executed)
      watch_.NoteFailure();
    return executed;
  }

 private:
  std::unique_ptr<ScsiDevice> inner_;
  ReaderAccessWatch& watch_;
};

class ReaderAccessWatch::WatchedTransport final : public ScsiTransport {
 public:
  WatchedTransport(ScsiTransport& inner, ReaderAccessWatch& watch) : inner_(inner), watch_(watch) {}

  std::unique_ptr<ScsiDevice> Open(std::u16string_view diskPath) override {
    std::unique_ptr<ScsiDevice> device = inner_.Open(diskPath);
    if (!device) {
      watch_.NoteFailure();
      return nullptr;
    }
    return std::make_unique<WatchedDevice>(std::move(device), watch_);
  }

 private:
  ScsiTransport& inner_;
  ReaderAccessWatch& watch_;
};

ReaderAccessWatch::ReaderAccessWatch(DeviceTree& tree, ScsiTransport& transport,
                                     LastFailure lastFailure)
    : lastFailure_(std::move(lastFailure)),
      tree_(std::make_unique<WatchedTree>(tree, *this)),
      transport_(std::make_unique<WatchedTransport>(transport, *this)) {}

ReaderAccessWatch::~ReaderAccessWatch() = default;

DeviceTree& ReaderAccessWatch::Tree() {
  return *tree_;
}

ScsiTransport& ReaderAccessWatch::Transport() {
  return *transport_;
}

std::optional<std::string> ReaderAccessWatch::DeniedNode() const {
  std::lock_guard hold(lock_);
  return deniedNode_;
}

void ReaderAccessWatch::BeginWalk() {
  std::lock_guard hold(lock_);
  deniedNode_.reset();
}

void ReaderAccessWatch::NoteFailure() {
  const std::optional<SgIoFailure> failure = lastFailure_();
  if (!failure || !IsPermissionError(failure->error))
    return;
  std::lock_guard hold(lock_);
  deniedNode_ = failure->path;
}

std::string NoAccessText(const std::string& deviceNode) {
  return "No access to " + deviceNode + ": run as root or with the rights to open the reader.";
}

}  // namespace kq
