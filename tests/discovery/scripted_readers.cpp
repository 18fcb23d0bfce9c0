#include "scripted_readers.h"

#include <algorithm>
#include <cstring>

namespace kq::test {

namespace {

constexpr uint8_t kIdentify = 0xD0;
constexpr uint8_t kSpiIn = 0xE8;
constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;
constexpr std::size_t kIdentifyReplyLength = 20;
constexpr std::size_t kChipTypeByte = 11;
constexpr std::size_t kSpiOpcodeByte = 8;

}  // namespace

class ScriptedDisk final : public ScsiDevice {
 public:
  ScriptedDisk(ScriptedControllers& owner, std::u16string_view path) : owner_(owner), path_(path) {}
  bool Execute(PassThroughRequest& request) override { return owner_.Execute(path_, request); }

 private:
  ScriptedControllers& owner_;
  std::u16string path_;
};

ScriptedController& ScriptedControllers::Add(std::u16string_view diskPath) {
  return controllers_[std::u16string(diskPath)];
}

std::unique_ptr<ScsiDevice> ScriptedControllers::Open(std::u16string_view diskPath) {
  if (!controllers_.contains(diskPath))
    return nullptr;
  return std::make_unique<ScriptedDisk>(*this, diskPath);
}

bool ScriptedControllers::Execute(const std::u16string& diskPath, PassThroughRequest& request) {
  const ScriptedController& controller = controllers_.find(diskPath)->second;
  auto* data = static_cast<uint8_t*>(request.DataBuffer);
  request.ScsiStatus = kCheckCondition;
  if (request.Cdb[0] == kIdentify) {
    identified_.push_back(diskPath);
    if (!controller.chipType)
      return false;
    if (data == nullptr || request.DataTransferLength < kIdentifyReplyLength)
      return true;
    std::memset(data, 0, kIdentifyReplyLength);
    data[kChipTypeByte] = *controller.chipType;
    request.ScsiStatus = kGood;
    return true;
  }
  if (request.Cdb[0] == kSpiIn) {
    const auto answer = controller.flashIds.find(request.Cdb[kSpiOpcodeByte]);
    if (answer == controller.flashIds.end() || data == nullptr)
      return true;
    const std::size_t length =
        std::min<std::size_t>(answer->second.size(), request.DataTransferLength);
    std::copy_n(answer->second.begin(), length, data);
    request.ScsiStatus = kGood;
  }
  return true;
}

}  // namespace kq::test
