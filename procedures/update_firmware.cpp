#include <algorithm>
#include <span>
#include <vector>

#include "device/flash_geometry.h"
#include "device/flash_operations.h"
#include "device/vendor_commands.h"
#include "image/config_identity.h"
#include "image/stored_image.h"
#include "ports/device_text.h"
#include "procedures/identity_first_write.h"
#include "procedures/procedure_frame.h"
#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/storage_access.h"
#include "procedures/write_gate.h"
#include "procedures/write_plan.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

inline constexpr std::string_view kCompletionCaption = "TVR-KD27QX FW Update Tool";
inline constexpr std::string_view kFailureText = "NG";

bool Erased(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// Writes a plan to the reader the frame took: backup and journal first, then erase (SPI flash),
// write, read back, compare, the write protection and the restart of the controller. Returns 0
// or the failure value. The buffers and the journal's lock die with the object, on every path.
class StorageWrite {
 public:
  StorageWrite(ProcedureFrame& frame, WritePlan plan) : frame_(frame), plan_(std::move(plan)) {}

  MessageId Run() {
    if (const MessageId failure = Record(); failure != 0)
      return failure;
    const std::vector<uint8_t>& written = plan_.image;
    if (ErasedBeforeWriting()) {
      frame_.Started(update_step::kErase);
      FlashSetProtection(channel(), reader(), 0);  // a flash without protection refuses: no harm
      if (FlashEraseAndCheck(channel(), reader()) == 0) {
        SettleIfUntouched();
        return msg::kEraseFailed;
      }
      frame_.Done(update_step::kErase);
    }
    frame_.Started(update_step::kWrite);
    if (!WriteIdentityFirst(channel(), reader(), written, [this] { return IdentityWritten(); }))
      return msg::kWriteFailed;
    frame_.Done(update_step::kWrite);
    frame_.Started(update_step::kReadBack);
    std::vector<uint8_t> readBack(written.size(), 0xFF);
    if (!ReadStorageWithRetries(channel(), reader(), 0, readBack))
      return msg::kReadBackFailed;
    frame_.Done(update_step::kReadBack);
    frame_.Started(update_step::kVerify);
    if (readBack != written)
      return msg::kVerifyFailed;
    frame_.Done(update_step::kVerify);

    frame_.Started(update_step::kRestart);
    // The job is done once the reader holds the whole image, verified, and its protection is on
    // again: only then its journal goes. A protection that cannot be set leaves the journal for a
    // later check, which sets it.
    const bool protectedAgain =
        !ErasedBeforeWriting() || FlashSetProtection(channel(), reader(), 1);
    if (protectedAgain)
      FinishJournal();
    if (ResetController(channel(), reader()) == 0)
      return msg::kResetFailed;
    return 0;
  }

 private:
  const DeviceRecord& reader() const { return frame_.reader(); }
  const CommandChannel& channel() const { return frame_.channel(); }
  std::vector<RecordNote>& notes() { return frame_.state().recoveryNotes; }

  void FinishJournal() {
    frame_.records()->journals().Finish(*journal_);
    if (frame_.state().checked)
      frame_.state().checked->journal.reset();
  }

  // The backup and the journal, durable before the first command that changes the storage: if
  // either cannot be kept, nothing is written.
  MessageId Record() {
    UpdateRecords* records = frame_.records();
    ToolState& state = frame_.state();
    if (records == nullptr) {
      notes().push_back({.kind = RecordNoteKind::kNoJournalPlace});
      return msg::kJournalFailed;
    }
    if (const MessageId failure = KeepWhatTheReaderHolds(*records); failure != 0)
      return failure;
    JournalStore& journals = records->journals();
    JournalWrite written =
        plan_.resumes
            ? journals.Resume(*plan_.resumes, IdentityOf(reader()), HardwareOf(reader()))
            : journals.Start(plan_.journal, plan_.keepImage ? std::span<const uint8_t>(plan_.image)
                                                            : std::span<const uint8_t>());
    if (written.inUse)
      return Refuse({.reason = RefusalReason::kJournalInUse, .journal = plan_.resumes->path});
    if (!written.journal) {
      notes().push_back({.kind = RecordNoteKind::kJournalNotWritten, .problem = written.error});
      return msg::kJournalFailed;
    }
    journal_ = std::move(written.journal);
    journalLock_ = std::move(written.lock);
    // This run's journal holds the reader now: one it writes over has nothing left to finish.
    if (plan_.supersedes)
      journals.Finish(*plan_.supersedes);
    // A retry in this run finishes this journal rather than starting another one.
    if (state.checked && SameReader(state.checked->identity, IdentityOf(reader()))) {
      state.checked->journal = journal_;
      if (!plan_.resumes && plan_.keepImage)
        state.checked->journalImage = plan_.image;
      state.checked->knownBy = ReaderKnownBy::kJournal;
    }
    return 0;
  }

  // What the reader holds, kept as a backup, as the gate asked: what the check read, or the
  // storage as it stands over the length the write covers (nothing to keep when it is erased).
  MessageId KeepWhatTheReaderHolds(UpdateRecords& records) {
    if (plan_.keep == ContentsKept::kStorage) {
      std::vector<uint8_t> held(plan_.image.size(), 0xFF);
      if (!ReadStorageWithRetries(channel(), reader(), 0, held))
        return Refuse({.reason = RefusalReason::kStorageUnreadable});
      if (!Erased(held))
        plan_.backup = std::move(held);
    }
    if (!plan_.backup)
      return 0;
    const BackupSave saved =
        records.backups().Save(*plan_.backup, plan_.backupOwner, plan_.keepBackup);
    if (!saved.path) {
      notes().push_back({.kind = RecordNoteKind::kBackupNotKept, .problem = saved.error});
      return msg::kJournalFailed;
    }
    return 0;
  }

  MessageId Refuse(WriteRefusal refusal) {
    const MessageId message = RefusalMessage(refusal.reason);
    frame_.state().refusal = std::move(refusal);
    return message;
  }

  // The configuration block is down: from now on the storage names its reader, and the journal
  // says so (a blank reader can then never be taken for this one). A journal that cannot say it
  // keeps its earlier stage, which claims less: the write goes on.
  bool IdentityWritten() {
    const JournalWrite advanced =
        frame_.records()->journals().Advance(*journal_, JournalStage::kIdentity);
    if (advanced.journal)
      journal_ = advanced.journal;
    else
      notes().push_back({.kind = RecordNoteKind::kProgressNotRecorded, .problem = advanced.error});
    return true;
  }

  // An erase that failed may have changed nothing: when the reader still holds exactly what the
  // backup kept, no job is left to finish, and its journal goes (a journal left behind could
  // otherwise meet a blank reader in that port one day).
  void SettleIfUntouched() {
    if (!plan_.backup)
      return;
    std::vector<uint8_t> held(plan_.backup->size(), 0xFF);
    if (ReadStorageWithRetries(channel(), reader(), 0, held) && held == *plan_.backup) {
      FinishJournal();
      notes().push_back({.kind = RecordNoteKind::kEraseChangedNothing});
    }
  }

  // SPI flash: erased first, and its write protection switched.
  bool ErasedBeforeWriting() const { return reader().storage == FirmwareStorage::kSpiFlash; }

  ProcedureFrame& frame_;
  WritePlan plan_;
  std::optional<FoundJournal> journal_;
  std::unique_ptr<RecordLock> journalLock_;
};

// What a backup of this reader says of it: whose block it holds, where and what the reader is,
// and the versions of its code where they are known.
BackupOwner OwnerOf(const ProcedureFrame& frame, const ConfigBlock& config, std::string fw1Version,
                    std::string fw2Version) {
  BackupOwner owner;
  owner.serial = Utf16ToUtf8(SerialNumberOf(config).value_or(std::u16string()));
  owner.place = PlaceOf(IdentityOf(frame.reader()));
  owner.hardware = HardwareOf(frame.reader());
  owner.fw1Version = std::move(fw1Version);
  owner.fw2Version = std::move(fw2Version);
  return owner;
}

// What is kept of the reader before the write, as the gate decided: what the last check read of
// this very reader, or its storage as it stands (read by the write itself).
void KeepWhatTheGateAsks(const ProcedureFrame& frame, const ToolState& state,
                         const GateDecision& decision, WritePlan& plan) {
  plan.keep = decision.keep;
  if (decision.keep == ContentsKept::kCheckedImage && state.checked) {
    plan.backup =
        StoredImageBytes(state.checked->config, state.deviceImage, state.checked->trailer);
    plan.backupOwner =
        OwnerOf(frame, state.checked->config, state.deviceFw1Version, state.deviceFw2Version);
  } else if (decision.keep == ContentsKept::kStorage) {
    ConfigBlock block{};
    block.fill(0xFF);
    if (state.checked)
      block = state.checked->config;
    plan.backupOwner = OwnerOf(frame, block, {}, {});
  }
}

// Asks the gate about a write of `image` to the reader the frame took. The decision, or the
// refusal (put into the tool state) as the failure value.
std::optional<GateDecision> PassTheGate(ProcedureFrame& frame, WriteJob job,
                                        std::span<const uint8_t> image, MessageId& failure) {
  ToolState& state = frame.state();
  WriteEvidence evidence =
      EvidenceFor(state, IdentityOf(frame.reader()), HardwareOf(frame.reader()), job, image);
  if (state.checked && state.checked->journal && frame.records() != nullptr)
    evidence.journalInUse = frame.records()->journals().InUse(*state.checked->journal);
  GateDecision decision = DecideWrite(evidence, frame.context().consent);
  if (decision.verdict == GateVerdict::kWrite)
    return decision;
  failure = RefusalMessage(decision.refusal.reason);
  state.refusal = decision.refusal;
  return std::nullopt;
}

// The image an update writes: the carried sections with the reader's own blocks, which the last
// check read from this very reader (or the journal of its interrupted job, or its own unsigned
// block, kept); or, where that job is a restore, the restore's image as the records keep it.
std::vector<uint8_t> UpdateImage(ToolState& state) {
  if (!state.checked)
    return {};
  const CheckedReader& checked = *state.checked;
  if (checked.journal && checked.journal->journal.kind == kJournalKindRestore)
    return checked.journalImage;
  return UpdateImageFor(state, checked.config, checked.trailer).value_or(std::vector<uint8_t>());
}

// The update's plan, once the gate let it through. Nothing when the blocks are not this reader's:
// another reader's identity is never written.
std::optional<WritePlan> UpdatePlan(ProcedureFrame& frame, MessageId& failure) {
  ToolState& state = frame.state();
  std::vector<uint8_t> image = UpdateImage(state);
  const std::optional<GateDecision> decision =
      PassTheGate(frame, WriteJob::kUpdate, image, failure);
  if (!decision)
    return std::nullopt;
  // Refused only for blocks that cannot be written safely; the flash is untouched.
  if (image.empty()) {
    failure = msg::kWriteFailed;
    return std::nullopt;
  }
  const CheckedReader& checked = *state.checked;
  WritePlan plan;
  plan.image = std::move(image);
  plan.resumes = checked.journal;
  UpdateJournal& journal = plan.journal;
  journal.kind = std::string(kJournalKindUpdate);
  journal.reader = IdentityOf(frame.reader());
  journal.hardware = HardwareOf(frame.reader());
  journal.config = checked.config;
  journal.trailer = checked.trailer;
  journal.writeLength = static_cast<uint32_t>(plan.image.size());
  journal.imageSha256 = Sha256Hex(plan.image);
  journal.imageFw1Version = state.imageFw1Version;
  journal.imageFw2Version = state.imageFw2Version;
  journal.deviceFw1Version = state.deviceFw1Version;
  journal.deviceFw2Version = state.deviceFw2Version;
  KeepWhatTheGateAsks(frame, state, *decision, plan);
  return plan;
}

MessageId RunUpdate(ProcedureFrame& frame) {
  if (const MessageId failure = frame.TakeReader(update_step::kFindReader); failure != 0)
    return failure;
  MessageId failure = 0;
  std::optional<WritePlan> plan = UpdatePlan(frame, failure);
  if (!plan)
    return failure;
  return StorageWrite(frame, std::move(*plan)).Run();
}

// A restore's plan, once the gate let it through: the image as it stands, under a journal that
// keeps the image beside it.
std::optional<WritePlan> RestorePlan(ProcedureFrame& frame, std::span<const uint8_t> image,
                                     const std::string& source, MessageId& failure) {
  const std::optional<GateDecision> decision =
      PassTheGate(frame, WriteJob::kRestore, image, failure);
  if (!decision)
    return std::nullopt;
  ToolState& state = frame.state();
  WritePlan plan;
  plan.image.assign(image.begin(), image.end());
  plan.keepBackup = source;
  plan.keepImage = true;
  if (state.checked)
    plan.supersedes = state.checked->journal;
  UpdateJournal& journal = plan.journal;
  journal.kind = std::string(kJournalKindRestore);
  journal.reader = IdentityOf(frame.reader());
  journal.hardware = HardwareOf(frame.reader());
  std::copy_n(image.begin(), kBlockSize, journal.config.begin());
  std::copy_n(image.end() - kBlockSize, kBlockSize, journal.trailer.begin());
  journal.writeLength = static_cast<uint32_t>(image.size());
  journal.imageSha256 = Sha256Hex(image);
  journal.deviceFw1Version = state.deviceFw1Version;
  journal.deviceFw2Version = state.deviceFw2Version;
  KeepWhatTheGateAsks(frame, state, *decision, plan);
  return plan;
}

void ReportCompletion(ProcedureContext& context) {
  ProcedureHost& host = context.host;
  // 528 exists in one language only; 102 stands in where even that cannot be found.
  std::string text = MessageText(context, msg::kFwIsLatest);
  if (auto completed = host.LoadString(msg::kUpdateComplete))
    text = *completed;
  host.ShowMessageBox("              " + text, kCompletionCaption, MessageBoxIcon::kNone);
  host.SetStatusText(text);
  host.OfferUpdate(false);
}

// The frame of every run that writes a reader, and what the user sees at its end.
template <typename Body>
ProcedureResult RunWriting(ProcedureContext& context, Body body) {
  ProcedureHost& host = context.host;
  context.state.refusal.reset();
  ProcedureFrame frame(context, kUpdatePlan);
  const MessageId failure = body(frame);
  frame.FreeDevices();
  if (failure != 0) {
    host.ShowMessageBox(kFailureText, "", MessageBoxIcon::kNone);
  } else {
    frame.Done(update_step::kRestart);
    ReportCompletion(context);
  }
  // The busy flag clears before the window's last changes, as the window expects.
  frame.ClearBusy();
  host.Suggest(NextAction::kExit);
  host.HideProgress();
  host.EnableUpdate(true);
  return failure;
}

}  // namespace

ProcedureResult UpdateFirmwareProc(ProcedureContext& context) {
  return RunWriting(context, RunUpdate);
}

ProcedureResult RestoreFirmwareProc(ProcedureContext& context, std::span<const uint8_t> image,
                                    const std::string& source) {
  return RunWriting(context, [image, &source](ProcedureFrame& frame) -> MessageId {
    if (const MessageId failure = frame.TakeReader(update_step::kFindReader); failure != 0)
      return failure;
    MessageId failure = 0;
    std::optional<WritePlan> plan = RestorePlan(frame, image, source, failure);
    if (!plan)
      return failure;
    return StorageWrite(frame, std::move(*plan)).Run();
  });
}

}  // namespace kq
