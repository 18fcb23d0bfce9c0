#include <algorithm>
#include <vector>

#include "image/section_data.h"
#include "image/section_pages.h"
#include "image/stored_image.h"
#include "image/version_text.h"
#include "procedures/procedure_frame.h"
#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/storage_access.h"

namespace kq {
namespace {

inline constexpr std::string_view kNewChipText = "The chip is new.";
inline constexpr std::string_view kNewChipCaption = "Read device NG";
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
      return ResumeOrNewChip();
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
    state_.checked =
        CheckedReader{IdentityOf(frame_.reader()), state_.deviceImage.config, trailer, {}};
    RetireFinishedJournal();
    return 0;
  }

 private:
  // A reader without the signature: a blank or foreign chip, or one whose update was cut off
  // after the erase or before its first page was written. The journal of such an update holds
  // the reader's own blocks; with it the reader is offered the update that finishes the job.
  // Without it, the device image keeps the configuration block of the last reader that had one,
  // so that no write ever carries an erased block, but no update may write it here.
  MessageId ResumeOrNewChip() {
    if (UpdateRecords* records = frame_.records()) {
      const ReaderIdentity reader = IdentityOf(frame_.reader());
      JournalSearch search = records->FindJournal(reader);
      state_.recoveryNotes = std::move(search.refused);
      if (search.ambiguous)
        state_.recoveryNotes.push_back(
            "several journals of interrupted updates name this "
            "reader's place; none of them is applied");
      if (search.match) {
        const UpdateJournal& journal = search.match->journal;
        state_.deviceImage.config = journal.config;
        state_.deviceImage.trailer = journal.trailer;
        state_.deviceFw1Version = journal.deviceFw1Version;
        state_.deviceFw2Version = journal.deviceFw2Version;
        state_.checked =
            CheckedReader{reader, journal.config, journal.trailer, std::move(search.match)};
        return 0;
      }
    }
    host_.ShowMessageBox(kNewChipText, kNewChipCaption, MessageBoxIcon::kError);
    return msg::kNewChip;
  }

  // An update cut off after its last write (the first unit, written last) left the reader whole
  // and its journal behind: when the reader holds exactly what that update wrote, the journal has
  // nothing left to finish. A restore's journal keeps only the blocks it wrote.
  void RetireFinishedJournal() {
    UpdateRecords* records = frame_.records();
    if (records == nullptr)
      return;
    const JournalSearch search = records->FindJournal(state_.checked->identity);
    if (!search.match)
      return;
    const UpdateJournal& journal = search.match->journal;
    const FirmwareImage& read = state_.deviceImage;
    const std::vector<uint8_t> held = StoredImageBytes(read.config, read, read.trailer);
    bool finished = false;
    if (journal.kind == kJournalKindUpdate) {
      ToolState scratch;  // the update's blocks are prepared away from what the check read
      scratch.programImage = state_.programImage;
      scratch.imageFw1Version = journal.imageFw1Version;
      scratch.imageFw2Version = journal.imageFw2Version;
      finished = UpdateImageFor(scratch, journal.config, journal.trailer) == held;
    } else {
      finished = held.size() == journal.writeLength && read.config == journal.config &&
                 read.trailer == journal.trailer;
    }
    if (finished)
      records->RemoveJournal(*search.match);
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
