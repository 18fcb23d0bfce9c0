#include <algorithm>
#include <vector>

#include "device/flash_operations.h"
#include "image/config_checksum.h"
#include "image/section_data.h"
#include "image/section_pages.h"
#include "image/stored_image.h"
#include "image/version_text.h"
#include "procedures/identity_first_write.h"
#include "procedures/interrupted_reader.h"
#include "procedures/procedure_frame.h"
#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/reader_journals.h"
#include "procedures/storage_access.h"
#include "recovery/journal_evidence.h"

namespace kq {
namespace {

inline constexpr std::string_view kPlugAgainText = "Please plug the device again.";
inline constexpr std::string_view kPlugAgainCaption = "Device is not found";

// Hears the status register in the answers to the status reads that the reads' busy waits send
// anyway, so that a check learns whether the flash is protected without a command of its own.
class StatusWatch final : public CommandObserver {
 public:
  StatusWatch(const DeviceRecord& reader, CommandObserver* forwardTo)
      : reader_(reader), forwardTo_(forwardTo) {}

  void OnCommand(std::u16string_view diskPath, const ScsiCommand& command,
                 const ScsiOutcome& outcome) override {
    if (outcome.answered() && outcome.scsiStatus == kScsiStatusGood &&
        IsFlashStatusRead(reader_, command)) {
      status_ = command.data[0];
    }
    if (forwardTo_ != nullptr)
      forwardTo_->OnCommand(diskPath, command, outcome);
  }
  void OnFlashStepFailed(std::u16string_view diskPath, int stepCode) override {
    if (forwardTo_ != nullptr)
      forwardTo_->OnFlashStepFailed(diskPath, stepCode);
  }

  // The last status the flash answered, if any.
  std::optional<uint8_t> status() const { return status_; }

 private:
  const DeviceRecord& reader_;
  CommandObserver* forwardTo_;
  std::optional<uint8_t> status_;
};

// One run of the check: reads the first reader's configuration block, both sections and the
// trailer into the device image. Returns 0 or the failure value.
class DeviceCheck {
 public:
  explicit DeviceCheck(ProcedureFrame& frame)
      : frame_(frame),
        state_(frame.state()),
        watch_(frame.reader(), frame.channel().observer),
        channel_{frame.channel().transport, frame.channel().clock, &watch_} {}

  MessageId Run() {
    if (const MessageId failure = frame_.TakeReader(check_step::kFindReader); failure != 0)
      return failure;

    frame_.Started(check_step::kReadConfig);
    std::array<uint8_t, kBlockSize> block;
    if (!ReadBlock(0, block)) {
      state_.unnamed = UnnamedReader{IdentityOf(reader()), ReaderKnownBy::kNothing};
      return msg::kBlockReadFailed;
    }
    if (!HasConfigSignature(block)) {
      frame_.Done(check_step::kReadConfig);
      return CheckUnsignedReader(frame_, block);
    }
    state_.deviceImage.config = block;
    uint32_t address = kBlockSize;
    frame_.Done(check_step::kReadConfig);

    // A block whose page counts promise more than the storage holds is not read by them (a cut
    // erase can raise them): only a journal can tell what it should be.
    if (const uint64_t declared = DeclaredLength(state_.deviceImage.config);
        declared > StorageLimit(HardwareOf(reader()))) {
      return WithoutItsCode(block, declared);
    }

    // A reader without sections has no trailer to read: an update gives it a blank one rather
    // than the trailer of the reader checked before.
    TrailerBlock trailer;
    trailer.fill(0xFF);
    const bool hasCode = SectionDeclared(state_.deviceImage.config, kSectionFw1);
    if (hasCode) {
      if (const MessageId failure = ReadSections(address); failure != 0) {
        state_.unnamed = UnnamedReader{IdentityOf(reader()), ReaderKnownBy::kNothing};
        return failure;
      }
      ExtractVersions();
      frame_.Started(check_step::kReadTrailer);
      if (!ReadBlock(address, block)) {
        state_.unnamed = UnnamedReader{IdentityOf(reader()), ReaderKnownBy::kNothing};
        return msg::kBlockReadFailed;
      }
      state_.deviceImage.trailer = block;
      trailer = block;
    }
    const bool confirmed = !hasCode || TrailerConfirms(state_.deviceImage.config, trailer);
    return Judge(StoredImageBytes(state_.deviceImage.config, state_.deviceImage, trailer), trailer,
                 confirmed);
  }

 private:
  const DeviceRecord& reader() const { return frame_.reader(); }

  // The bytes the block says the stored image takes: itself, its code and the trailer.
  static uint64_t DeclaredLength(const ConfigBlock& config) {
    return 2 * uint64_t{kBlockSize} +
           static_cast<uint64_t>(DeclaredSectionLength(config, kSectionFw1)) +
           static_cast<uint64_t>(DeclaredSectionLength(config, kSectionFw2));
  }

  // The signed storage seen whole: whose reader it is, from the block and the journals.
  MessageId Judge(const std::vector<uint8_t>& stored, const TrailerBlock& trailer, bool confirmed) {
    ReaderJournals journals(frame_);
    FinishJournalsOfThisReader(journals, stored);
    std::vector<FoundJournal> fitting = journals.Fitting(BlockSighting(stored));
    std::erase_if(fitting, [&](const FoundJournal& found) {
      return IsJournalsReaderWhole(found.journal, HardwareOf(reader()), stored);
    });
    // An interrupted job this reader's block still carries: its old code whole (cut before the
    // erase), or damaged by an erase cut part of the way. The journal finishes what it began.
    const bool named = std::any_of(fitting.begin(), fitting.end(), [&](const FoundJournal& f) {
      return f.journal.id == journals.Wanted();
    });
    if (named || journals.Proven(fitting) || (!confirmed && !fitting.empty())) {
      const MessageId taken = journals.Take(std::move(fitting), /*mayAsk=*/!confirmed);
      // Its block is not trusted, and no journal was chosen: it names no reader for now.
      if (taken == msg::kJournalNotChosen)
        state_.unnamed = UnnamedReader{IdentityOf(reader()), ReaderKnownBy::kUnrecognised};
      return taken;
    }
    CheckedReader& checked = state_.checked.emplace();
    checked.identity = IdentityOf(reader());
    checked.hardware = HardwareOf(reader());
    checked.knownBy = confirmed ? ReaderKnownBy::kSignedBlock : ReaderKnownBy::kUnconfirmedBlock;
    checked.config = state_.deviceImage.config;
    checked.trailer = trailer;
    checked.damaged = CarriesDamagedCode();
    if (!confirmed)
      state_.recoveryNotes.push_back({.kind = RecordNoteKind::kChecksumMismatch});
    return 0;
  }

  // The storage's evidence as far as a signed block gives it: the block alone.
  UnsignedReader BlockSighting(const std::vector<uint8_t>& stored) const {
    UnsignedReader sighting;
    sighting.hardware = HardwareOf(reader());
    sighting.storage = std::span(stored).first(kBlockSize);
    sighting.writeUnit = FirstWriteUnitLength(reader());
    sighting.writtenInPlace = reader().storage == FirmwareStorage::kSectors;
    return sighting;
  }

  // A signed block whose layout the storage cannot hold: a journal that fits it is the reader's;
  // without one the code cannot be read.
  MessageId WithoutItsCode(std::span<const uint8_t> block, uint64_t declared) {
    ReaderJournals journals(frame_);
    std::vector<uint8_t> stored(block.begin(), block.end());
    const MessageId taken = journals.Take(journals.Fitting(BlockSighting(stored)), true);
    if (taken != kNoJournalFits)
      return taken;
    state_.recoveryNotes.push_back({.kind = RecordNoteKind::kLayoutBeyondPart,
                                    .problem = std::to_string(declared) + " > " +
                                               std::to_string(StorageLimit(HardwareOf(reader()))) +
                                               " bytes"});
    state_.unnamed = UnnamedReader{IdentityOf(reader()), ReaderKnownBy::kNothing};
    return msg::kSectionReadFailed;
  }

  // A journal whose reader is seen whole again, in the port its journal names and with no writer
  // holding it, has nothing left to do but the write protection: set where the status the reads
  // polled shows it off, then the journal is retired, so that no blank reader is ever finished
  // with it. A reader seen whole elsewhere may be a clone of the journal's, which still needs it.
  void FinishJournalsOfThisReader(const ReaderJournals& journals,
                                  const std::vector<uint8_t>& stored) {
    UpdateRecords* records = frame_.records();
    if (records == nullptr)
      return;
    for (const FoundJournal& found : journals.Candidates()) {
      if (!journals.InThisPort(found) ||
          !IsJournalsReaderWhole(found.journal, HardwareOf(reader()), stored) || !Protected()) {
        continue;
      }
      records->journals().Retire(found);
    }
  }

  // Whether the flash is write protected, setting the protection where it is off.
  bool Protected() {
    if (reader().storage != FirmwareStorage::kSpiFlash || reader().flashPart == nullptr)
      return true;
    if (protected_)
      return *protected_;
    const std::optional<uint8_t> status = watch_.status();
    protected_ = (status && FlashProtectionOn(*reader().flashPart, *status)) ||
                 FlashSetProtection(channel_, reader(), 1) != 0;
    return *protected_;
  }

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

  bool ReadBlock(uint32_t address, std::array<uint8_t, kBlockSize>& block) {
    block.fill(0xFF);
    return ReadStorageWithRetries(channel_, reader(), address, block);
  }

  // Reads one declared section at the running address into a fresh buffer.
  bool ReadSection(int section, uint32_t& address, std::vector<uint8_t>& buffer) {
    const int32_t length = RefreshSectionLength(state_.deviceImage, section);
    buffer.assign(static_cast<std::size_t>(length), 0xFF);
    if (!ReadStorageWithRetries(channel_, reader(), address, buffer))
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
  StatusWatch watch_;
  CommandChannel channel_;
  std::optional<bool> protected_;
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
  state.unnamed.reset();
  state.refusal.reset();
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
