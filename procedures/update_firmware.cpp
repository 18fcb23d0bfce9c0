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
#include "procedures/write_plan.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

inline constexpr std::string_view kCompletionCaption = "TVR-KD27QX FW Update Tool";
inline constexpr std::string_view kFailureText = "NG";

// Writes a plan to the reader the frame took: backup and journal first, then erase (SPI flash),
// write, read back, compare, and the restart of the controller. Returns 0 or the failure value.
// The buffers die with the object, on every path.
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
    // The reader holds the whole image, verified: this run's job is done, and only its journal
    // goes.
    frame_.records()->journals().Finish(*journal_);
    if (frame_.state().checked)
      frame_.state().checked->journal.reset();
    frame_.Done(update_step::kVerify);

    frame_.Started(update_step::kRestart);
    if (ErasedBeforeWriting())
      FlashSetProtection(channel(), reader(), 1);
    if (ResetController(channel(), reader()) == 0)
      return msg::kResetFailed;
    return 0;
  }

 private:
  const DeviceRecord& reader() const { return frame_.reader(); }
  const CommandChannel& channel() const { return frame_.channel(); }
  std::vector<RecordNote>& notes() { return frame_.state().recoveryNotes; }

  // The backup and the journal, durable before the first command that changes the storage: if
  // either cannot be kept, nothing is written.
  MessageId Record() {
    UpdateRecords* records = frame_.records();
    ToolState& state = frame_.state();
    if (records == nullptr) {
      notes().push_back({.kind = RecordNoteKind::kNoJournalPlace});
      return msg::kJournalFailed;
    }
    if (plan_.backup) {
      const BackupSave saved =
          records->backups().Save(*plan_.backup, plan_.backupOwner, plan_.keepBackup);
      if (!saved.path) {
        notes().push_back({.kind = RecordNoteKind::kBackupNotKept, .problem = saved.error});
        return msg::kJournalFailed;
      }
    }
    JournalStore& journals = records->journals();
    const JournalWrite written =
        plan_.resumes ? journals.Resume(*plan_.resumes, IdentityOf(reader()), HardwareOf(reader()))
                      : journals.Start(plan_.journal);
    if (!written.journal) {
      notes().push_back({.kind = RecordNoteKind::kJournalNotWritten, .problem = written.error});
      return msg::kJournalFailed;
    }
    journal_ = written.journal;
    // A retry in this run finishes this journal rather than starting another one.
    if (state.checked && SameReader(state.checked->identity, IdentityOf(reader()))) {
      state.checked->journal = journal_;
      state.checked->fromOwnBlock = false;
    }
    return 0;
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
      frame_.records()->journals().Finish(*journal_);
      if (frame_.state().checked)
        frame_.state().checked->journal.reset();
      notes().push_back({.kind = RecordNoteKind::kEraseChangedNothing});
    }
  }

  // SPI flash: erased first, and its write protection switched.
  bool ErasedBeforeWriting() const { return reader().storage == FirmwareStorage::kSpiFlash; }

  ProcedureFrame& frame_;
  WritePlan plan_;
  std::optional<FoundJournal> journal_;
};

// What a backup of this reader says of it.
BackupOwner OwnerOf(const ProcedureFrame& frame, const CheckedReader& checked,
                    const ToolState& state) {
  BackupOwner owner;
  owner.serial = Utf16ToUtf8(SerialNumberOf(checked.config).value_or(std::u16string()));
  owner.place = PlaceOf(IdentityOf(frame.reader()));
  owner.hardware = HardwareOf(frame.reader());
  owner.fw1Version = state.deviceFw1Version;
  owner.fw2Version = state.deviceFw2Version;
  return owner;
}

// What the last check read of this very reader, when it read the reader's own storage (not a
// journal's blocks): kept before it is overwritten.
void KeepBackupOfCheckedReader(const ProcedureFrame& frame, const ToolState& state,
                               WritePlan& plan) {
  const bool checkedHere = state.checked && !state.checked->interrupted() &&
                           SameReader(state.checked->identity, IdentityOf(frame.reader()));
  if (!checkedHere)
    return;
  plan.backup = StoredImageBytes(state.checked->config, state.deviceImage, state.checked->trailer);
  plan.backupOwner = OwnerOf(frame, *state.checked, state);
}

// The update's plan: the carried sections with the reader's own blocks, which the last check
// read from this very reader (or the journal of its interrupted update, or its own unsigned
// block, kept). Nothing when the blocks are not this reader's: another reader's identity is
// never written.
std::optional<WritePlan> UpdatePlan(ProcedureFrame& frame, MessageId& failure) {
  ToolState& state = frame.state();
  const ReaderIdentity reader = IdentityOf(frame.reader());
  if (!state.checked || !SameReader(state.checked->identity, reader)) {
    failure = msg::kNotTheCheckedReader;
    return std::nullopt;
  }
  const CheckedReader& checked = *state.checked;
  // Refused only for blocks that cannot be written safely; the flash is untouched.
  std::optional<std::vector<uint8_t>> image =
      UpdateImageFor(state, checked.config, checked.trailer);
  if (!image) {
    failure = msg::kWriteFailed;
    return std::nullopt;
  }
  WritePlan plan;
  plan.image = std::move(*image);

  UpdateJournal& journal = plan.journal;
  journal.kind = std::string(kJournalKindUpdate);
  journal.reader = reader;
  journal.hardware = HardwareOf(frame.reader());
  journal.config = checked.config;
  journal.trailer = checked.trailer;
  journal.writeLength = static_cast<uint32_t>(plan.image.size());
  journal.imageSha256 = Sha256Hex(plan.image);
  journal.imageFw1Version = state.imageFw1Version;
  journal.imageFw2Version = state.imageFw2Version;
  journal.deviceFw1Version = state.deviceFw1Version;
  journal.deviceFw2Version = state.deviceFw2Version;
  plan.resumes = checked.journal;
  KeepBackupOfCheckedReader(frame, state, plan);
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
    ToolState& state = frame.state();
    WritePlan plan;
    plan.image.assign(image.begin(), image.end());
    plan.keepBackup = source;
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
    KeepBackupOfCheckedReader(frame, state, plan);
    return StorageWrite(frame, std::move(plan)).Run();
  });
}

}  // namespace kq
