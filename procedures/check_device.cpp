#include <algorithm>
#include <vector>

#include "image/section_data.h"
#include "image/section_pages.h"
#include "image/stored_image.h"
#include "image/version_text.h"
#include "procedures/interrupted_reader.h"
#include "procedures/procedure_frame.h"
#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/storage_access.h"
#include "recovery/journal_evidence.h"

namespace kq {
namespace {

inline constexpr std::string_view kPlugAgainText = "Please plug the device again.";
inline constexpr std::string_view kPlugAgainCaption = "Device is not found";

// One run of the check: reads the first reader's configuration block, both sections and the
// trailer into the device image. Returns 0 or the failure value.
class DeviceCheck {
 public:
  explicit DeviceCheck(ProcedureFrame& frame)
      : frame_(frame), state_(frame.state()), host_(frame.host()) {}

  MessageId Run() {
    if (const MessageId failure = frame_.TakeReader(check_step::kFindReader); failure != 0)
      return failure;

    frame_.Started(check_step::kReadConfig);
    std::array<uint8_t, kBlockSize> block;
    if (!ReadBlock(0, block))
      return msg::kBlockReadFailed;
    if (!HasConfigSignature(block)) {
      frame_.Done(check_step::kReadConfig);
      return CheckUnsignedReader(frame_, block);
    }
    state_.deviceImage.config = block;
    uint32_t address = kBlockSize;
    frame_.Done(check_step::kReadConfig);

    // A reader without sections has no trailer to read: an update gives it a blank one rather
    // than the trailer of the reader checked before.
    TrailerBlock trailer;
    trailer.fill(0xFF);
    if (SectionDeclared(state_.deviceImage.config, kSectionFw1)) {
      if (const MessageId failure = ReadSections(address); failure != 0)
        return failure;
      ExtractVersions();
      frame_.Started(check_step::kReadTrailer);
      if (!ReadBlock(address, block))
        return msg::kBlockReadFailed;
      state_.deviceImage.trailer = block;
      trailer = block;
    }
    const DeviceRecord& reader = frame_.reader();
    state_.checked = CheckedReader{
        IdentityOf(reader), HardwareOf(reader), state_.deviceImage.config, trailer, {}};
    state_.checked->damaged = CarriesDamagedCode();
    RetireJournalsOfThisReader();
    return 0;
  }

 private:
  // The reader's code carries the carried firmware's versions, but its bytes are not the carried
  // firmware's: a version says nothing about code that was damaged after it was written.
  bool CarriesDamagedCode() const {
    const FirmwareImage& device = state_.deviceImage;
    const FirmwareImage& carried = state_.programImage;
    if (state_.deviceFw1Version != state_.imageFw1Version ||
        state_.deviceFw2Version != state_.imageFw2Version || state_.imageFw2Version.empty()) {
      return false;
    }
    return device.fw1Data != carried.fw1Data || device.fw2Data != carried.fw2Data;
  }

  // A journal whose reader is seen whole again (here, in any port) has nothing left to finish:
  // it is retired, so that no blank reader is ever finished with it.
  void RetireJournalsOfThisReader() {
    UpdateRecords* records = frame_.records();
    if (records == nullptr)
      return;
    JournalStore& journals = records->journals();
    for (const FoundJournal& found : journals.Journals(state_.recoveryNotes)) {
      if (IsJournalsReaderWhole(found.journal, state_.checked->hardware, state_.checked->config))
        journals.Retire(found);
    }
  }

  bool ReadBlock(uint32_t address, std::array<uint8_t, kBlockSize>& block) {
    block.fill(0xFF);
    return ReadStorageWithRetries(frame_.channel(), frame_.reader(), address, block);
  }

  // Reads one declared section at the running address into a fresh buffer.
  bool ReadSection(int section, uint32_t& address, std::vector<uint8_t>& buffer) {
    const int32_t length = RefreshSectionLength(state_.deviceImage, section);
    buffer.assign(static_cast<std::size_t>(length), 0xFF);
    if (!ReadStorageWithRetries(frame_.channel(), frame_.reader(), address, buffer))
      return false;
    address += static_cast<uint32_t>(length);
    return true;
  }

  MessageId ReadSections(uint32_t& address) {
    FirmwareImage& image = state_.deviceImage;
    frame_.Started(check_step::kReadFw1);
    if (!ReadSection(kSectionFw1, address, fw1Buffer_))
      return msg::kSectionReadFailed;
    RefreshSectionLength(image, kSectionFw1);
    StoreFw1Data(image, fw1Buffer_);

    const bool hasFw2 = SectionDeclared(image.config, kSectionFw2);
    frame_.Done(hasFw2 ? check_step::kReadFw1 : check_step::kReadFw1Only);
    if (!hasFw2)
      return 0;
    frame_.Started(check_step::kReadFw2);
    if (!ReadSection(kSectionFw2, address, fw2Buffer_))
      return msg::kSectionReadFailed;
    StoreFw2Data(image, fw2Buffer_);
    frame_.Done(check_step::kReadFw2);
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

  ProcedureFrame& frame_;
  ToolState& state_;
  ProcedureHost& host_;
  std::vector<uint8_t> fw1Buffer_;
  std::vector<uint8_t> fw2Buffer_;
};

void ReportCheckFailure(ProcedureContext& context, ProcedureFrame& frame, MessageId failure) {
  ProcedureHost& host = frame.host();
  host.Suggest(NextAction::kExit);
  frame.FreeDevices();
  if (IsBusyFailure(failure)) {
    // Unplugging a reader that is being updated is the one thing the user must not do: the
    // status says what goes on instead of the request to plug the reader in again.
    host.SetStatusText(MessageText(context, failure));
    host.OfferUpdate(false);
  } else if (failure == msg::kNewChip) {
    // The chip's box has been shown. Nothing of this reader's own can be written to it.
    host.OfferUpdate(false);
  } else if (failure == msg::kJournalNotChosen) {
    // Journals may be this reader's, and none was chosen: nothing may be written to it.
    host.SetStatusText(MessageText(context, failure));
    host.RevealStatus();
    host.OfferUpdate(false);
  } else {
    host.ShowMessageBox(kPlugAgainText, kPlugAgainCaption, MessageBoxIcon::kError);
  }
  host.HideProgress();
}

}  // namespace

ProcedureResult CheckDeviceProc(ProcedureContext& context) {
  ProcedureFrame frame(context, kCheckPlan);
  // The version texts and the blocks an update may write describe this check's reader only: a
  // reader without sections must not be judged by the firmware of the reader checked before it,
  // nor ever be written with that reader's identity.
  ToolState& state = context.state;
  state.deviceFw1Version.clear();
  state.deviceFw2Version.clear();
  state.checked.reset();
  state.recoveryNotes.clear();
  state.journalCandidates.clear();

  const MessageId failure = DeviceCheck(frame).Run();
  if (failure != 0) {
    ReportCheckFailure(context, frame, failure);
  } else {
    frame.FreeDevices();
    frame.Done(check_step::kReadTrailer);
    context.host.ArmReportTimer();
  }
  return failure;
}

}  // namespace kq
