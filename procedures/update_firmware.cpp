#include <algorithm>
#include <span>
#include <vector>

#include "device/flash_geometry.h"
#include "device/flash_operations.h"
#include "device/vendor_commands.h"
#include "image/stored_image.h"
#include "procedures/identity_first_write.h"
#include "procedures/procedure_frame.h"
#include "procedures/procedure_steps.h"
#include "procedures/procedures.h"
#include "procedures/storage_access.h"
#include "procedures/write_plan.h"

namespace kq {
namespace {

inline constexpr std::string_view kCompletionCaption = "TVR-KD27QX FW Update Tool";
inline constexpr std::string_view kFailureText = "NG";

// Writes a plan to the reader the frame took: journal first, then erase (SPI flash), write,
// read back, compare, and the restart of the controller. Returns 0 or the failure value. The
// buffers die with the object, on every path.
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
      if (FlashEraseAndCheck(channel(), reader()) == 0)
        return msg::kEraseFailed;
      frame_.Done(update_step::kErase);
    }
    frame_.Started(update_step::kWrite);
    if (!WriteIdentityFirst(channel(), reader(), plan_.image, {}))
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
    // The reader holds the whole image, verified: nothing is left to finish.
    frame_.records()->RemoveJournal(*journal_);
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

  // The backup and the journal, durable before the first command that changes the storage: if
  // either cannot be kept, nothing is written.
  MessageId Record() {
    UpdateRecords* records = frame_.records();
    ToolState& state = frame_.state();
    if (records == nullptr) {
      state.recoveryNotes.push_back("no place to keep the update journal");
      return msg::kJournalFailed;
    }
    if (plan_.backup) {
      std::string error;
      if (!records->SaveBackup(*plan_.backup, error)) {
        state.recoveryNotes.push_back("cannot keep a backup of the reader: " + error);
        return msg::kJournalFailed;
      }
    }
    const JournalWrite written = plan_.resumes
                                     ? records->RewriteJournal(*plan_.resumes, IdentityOf(reader()))
                                     : records->WriteJournal(plan_.journal);
    if (!written.journal) {
      state.recoveryNotes.push_back("cannot write the update journal: " + written.error);
      return msg::kJournalFailed;
    }
    journal_ = written.journal;
    // A retry in this run finishes this journal rather than starting another one.
    if (state.checked && SameReader(state.checked->identity, IdentityOf(reader())))
      state.checked->journal = journal_;
    return 0;
  }

  // SPI flash: erased first, and its write protection switched.
  bool ErasedBeforeWriting() const { return reader().storage == FirmwareStorage::kSpiFlash; }

  ProcedureFrame& frame_;
  WritePlan plan_;
  std::optional<FoundJournal> journal_;
};

// The update's plan: the carried sections with the reader's own blocks, which the last check
// read from this very reader (or the journal of its interrupted update kept). Nothing when the
// blocks are not this reader's: another reader's identity is never written.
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
  journal.config = checked.config;
  journal.trailer = checked.trailer;
  journal.writeLength = static_cast<uint32_t>(plan.image.size());
  journal.imageFw1Version = state.imageFw1Version;
  journal.imageFw2Version = state.imageFw2Version;
  journal.deviceFw1Version = state.deviceFw1Version;
  journal.deviceFw2Version = state.deviceFw2Version;
  plan.resumes = checked.journal;
  if (!checked.journal)
    plan.backup = StoredImageBytes(checked.config, state.deviceImage, checked.trailer);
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

ProcedureResult RestoreFirmwareProc(ProcedureContext& context, std::span<const uint8_t> image) {
  return RunWriting(context, [image](ProcedureFrame& frame) -> MessageId {
    if (const MessageId failure = frame.TakeReader(update_step::kFindReader); failure != 0)
      return failure;
    ToolState& state = frame.state();
    WritePlan plan;
    plan.image.assign(image.begin(), image.end());
    UpdateJournal& journal = plan.journal;
    journal.kind = std::string(kJournalKindRestore);
    journal.reader = IdentityOf(frame.reader());
    std::copy_n(image.begin(), kBlockSize, journal.config.begin());
    std::copy_n(image.end() - kBlockSize, kBlockSize, journal.trailer.begin());
    journal.writeLength = static_cast<uint32_t>(image.size());
    journal.deviceFw1Version = state.deviceFw1Version;
    journal.deviceFw2Version = state.deviceFw2Version;
    // What a check of this very reader read in this run is kept before it is overwritten.
    const bool checkedHere = state.checked && !state.checked->journal &&
                             SameReader(state.checked->identity, IdentityOf(frame.reader()));
    if (checkedHere) {
      plan.backup =
          StoredImageBytes(state.checked->config, state.deviceImage, state.checked->trailer);
    }
    return StorageWrite(frame, std::move(plan)).Run();
  });
}

}  // namespace kq
