#include <algorithm>
#include <vector>

#include "image/parse_image.h"
#include "image/section_data.h"
#include "image/section_pages.h"
#include "image/version_text.h"
#include "procedures/procedures.h"
#include "procedures/reader_procedure.h"
#include "procedures/storage_access.h"

namespace kq {
namespace {

inline constexpr std::string_view kNewChipText = "The chip is new.";
inline constexpr std::string_view kNewChipCaption = "Read device NG";
inline constexpr std::string_view kPlugAgainText = "Please plug the device again.";
inline constexpr std::string_view kPlugAgainCaption = "Device is not found";

// One run of the check: reads the first reader's configuration block, both sections and the
// trailer into the device image. Returns 0 or the failure value.
class DeviceCheck : ReaderProcedure {
 public:
  explicit DeviceCheck(ProcedureContext& context) : ReaderProcedure(context) {}

  MessageId Run() {
    if (!TakeFirstReader())
      return msg::kDeviceNotFound;

    std::array<uint8_t, kBlockSize> block;
    if (!ReadBlock(0, block))
      return msg::kBlockReadFailed;
    if (!HasConfigSignature(block)) {
      // A blank or foreign chip. The device image keeps the configuration block of the last
      // reader that had one, so that a later write never carries an erased block.
      host_.SetProgressPosition(30);
      host_.ShowMessageBox(kNewChipText, kNewChipCaption, MessageBoxIcon::kError);
      return msg::kNewChip;
    }
    state_.deviceImage.config = block;
    uint32_t address = kBlockSize;
    host_.SetProgressPosition(30);

    if (!SectionDeclared(state_.deviceImage.config, kSectionFw1))
      return 0;
    if (const MessageId failure = ReadSections(address); failure != 0)
      return failure;
    ExtractVersions();

    if (!ReadBlock(address, block))
      return msg::kBlockReadFailed;
    state_.deviceImage.trailer = block;
    return 0;
  }

 private:
  bool ReadBlock(uint32_t address, std::array<uint8_t, kBlockSize>& block) {
    block.fill(0xFF);
    return ReadStorageWithRetries(channel(), reader_, address, block);
  }

  // Reads one declared section at the running address into a fresh buffer.
  bool ReadSection(int section, uint32_t& address, std::vector<uint8_t>& buffer) {
    const int32_t length = RefreshSectionLength(state_.deviceImage, section);
    buffer.assign(static_cast<std::size_t>(length), 0xFF);
    if (!ReadStorageWithRetries(channel(), reader_, address, buffer))
      return false;
    address += static_cast<uint32_t>(length);
    return true;
  }

  MessageId ReadSections(uint32_t& address) {
    FirmwareImage& image = state_.deviceImage;
    if (!ReadSection(kSectionFw1, address, fw1Buffer_))
      return msg::kSectionReadFailed;
    RefreshSectionLength(image, kSectionFw1);
    StoreFw1Data(image, fw1Buffer_);

    const bool hasFw2 = SectionDeclared(image.config, kSectionFw2);
    host_.SetProgressPosition(hasFw2 ? 55 : 90);
    if (!hasFw2)
      return 0;
    if (!ReadSection(kSectionFw2, address, fw2Buffer_))
      return msg::kSectionReadFailed;
    StoreFw2Data(image, fw2Buffer_);
    host_.SetProgressPosition(80);
    return 0;
  }

  void ExtractVersions() {
    if (!fw1Buffer_.empty()) {
      state_.deviceFw1Version = ExtractVersionText(state_.deviceImage, kSectionFw1);
    }
    if (!fw2Buffer_.empty()) {
      state_.deviceFw2Version = ExtractVersionText(state_.deviceImage, kSectionFw2);
    }
  }

  std::vector<uint8_t> fw1Buffer_;
  std::vector<uint8_t> fw2Buffer_;
};

void ReportCheckFailure(ProcedureContext& context, MessageId failure) {
  ProcedureHost& host = context.host;
  host.FocusControl(ControlId::kExit);
  FreeDeviceList(context.state.devices);
  if (failure != msg::kNewChip) {
    host.ShowMessageBox(kPlugAgainText, kPlugAgainCaption, MessageBoxIcon::kError);
  }
  host.ShowControl(ControlId::kProgress, false);
}

}  // namespace

ProcedureResult CheckDeviceProc(ProcedureContext& context) {
  ToolState& state = context.state;
  ProcedureHost& host = context.host;
  state.busy.exchange(1);
  host.SetProgressRange(0, 100);
  host.SetProgressPosition(0);
  host.ShowControl(ControlId::kProgress, true);
  // The version texts describe this check's reader only: a reader without sections must not be
  // judged by the firmware of the reader checked before it.
  state.deviceFw1Version.clear();
  state.deviceFw2Version.clear();

  const MessageId failure = DeviceCheck(context).Run();
  if (failure != 0) {
    ReportCheckFailure(context, failure);
  } else {
    FreeDeviceList(state.devices);
    host.SetProgressPosition(100);
    host.ArmReportTimer();
  }
  state.busy.exchange(0);
  return failure;
}

}  // namespace kq
