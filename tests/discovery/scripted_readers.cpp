#include "scripted_readers.h"

#include <algorithm>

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
  ScsiOutcome Execute(const ScsiCommand& command) override {
    return owner_.Execute(path_, command);
  }

 private:
  ScriptedControllers& owner_;
  std::u16string path_;
};

ScriptedController& ScriptedControllers::Add(std::u16string_view diskPath) {
  return controllers_[std::u16string(diskPath)];
}

OpenedDisk ScriptedControllers::Open(std::u16string_view diskPath) {
  if (!controllers_.contains(diskPath))
    return {nullptr, ScsiOutcome::Failed(ScsiFailure::kGone)};
  return {std::make_unique<ScriptedDisk>(*this, diskPath), {}};
}

ScsiOutcome ScriptedControllers::Execute(const std::u16string& diskPath,
                                         const ScsiCommand& command) {
  const ScriptedController& controller = controllers_.find(diskPath)->second;
  const std::span<uint8_t> data = command.data;
  if (command.cdb[0] == kIdentify) {
    identified_.push_back(diskPath);
    if (!controller.chipType)
      return ScsiOutcome::Failed(ScsiFailure::kTimeout);
    if (data.size() < kIdentifyReplyLength)
      return ScsiOutcome::Answered(kCheckCondition);
    std::fill_n(data.begin(), kIdentifyReplyLength, 0);
    data[kChipTypeByte] = *controller.chipType;
    return ScsiOutcome::Answered(kGood);
  }
  if (command.cdb[0] == kSpiIn && command.cdb.size() > kSpiOpcodeByte) {
    const auto answer = controller.flashIds.find(command.cdb[kSpiOpcodeByte]);
    if (answer == controller.flashIds.end() || data.empty())
      return ScsiOutcome::Answered(kCheckCondition);
    const std::size_t length = std::min(answer->second.size(), data.size());
    std::copy_n(answer->second.begin(), length, data.begin());
    return ScsiOutcome::Answered(kGood);
  }
  return ScsiOutcome::Answered(kCheckCondition);
}

}  // namespace kq::test
