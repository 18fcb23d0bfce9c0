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

std::string ReaderAccessText(LanguageId language, ReaderAccessProblem problem) {
  // The menu entry starts the window through pkexec; started by hand, it needs the same. Both
  // problems go away with it, so both give the same advice; the device node and the lock files
  // are the command-line tool's --verbose business. The command stands on a line of its own,
  // whole, to be copied.
  const bool noRights = problem == ReaderAccessProblem::kNoRights;
  if (language == kLanguageJapanese) {
    return std::string(noRights ? "カードリーダーは接続されていますが、このプログラムには使用する"
                                  "権限がありません。"
                                : "このセッションでは、ツールがカードリーダーを安全に使用できませ"
                                  "ん。") +
           "メニューからツールを起動するか、端末で次のコマンドを実行してください。\n"
           "pkexec kq4806-fwupdate";
  }
  if (language == kLanguageChineseTaiwan) {
    return std::string(noRights ? "已連接讀卡機，但此程式沒有使用它的權限。"
                                : "在此工作階段中，本工具無法安全地使用讀卡機。") +
           "請從選單啟動本工具，或在終端機執行下列指令：\npkexec kq4806-fwupdate";
  }
  return std::string(noRights ? "A card reader is connected, but this program has no permission to "
                                "use it."
                              : "This session does not let the tool use card readers safely.") +
         " Start the tool from its menu entry, or run this command in a terminal:\n"
         "pkexec kq4806-fwupdate";
}

std::string NoAccessText(LanguageId language) {
  return ReaderAccessText(language, ReaderAccessProblem::kNoRights);
}

}  // namespace kq
