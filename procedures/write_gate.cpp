/*
 * Decides whether a reader's storage may be written: EvidenceFor gathers facts from the last
 * check's tool state and the image, and DecideWrite turns them into write, ask or refuse. Refusals
 * are tested in a fixed order and the first that applies is returned; only after all pass are the
 * downgrade, what to keep and the identity question settled. PreviewWrite runs both for the reader
 * the check itself looked at.
 */
#include "procedures/write_gate.h"

#include <algorithm>

#include "image/config_identity.h"
#include "image/version_text.h"
#include "ports/device_text.h"
#include "procedures/tool_state.h"
#include "procedures/version_number.h"

namespace kq {
namespace {

bool NamesNoReader(ReaderKnownBy knownBy) {
  return knownBy == ReaderKnownBy::kBlank || knownBy == ReaderKnownBy::kUnrecognised;
}

// What is kept before the write: what the check read where the reader's code is its own; the
// storage as it stands where the reader holds what no record keeps; nothing where a journal
// holds its identity (its storage is half written by the tool itself).
ContentsKept KeptOf(ReaderKnownBy knownBy) {
  // The default covers kBlank, kUnrecognised, kOwnUnsignedBlock and kNothing.
  switch (knownBy) {
    case ReaderKnownBy::kSignedBlock:
    case ReaderKnownBy::kUnconfirmedBlock:
      return ContentsKept::kCheckedImage;
    case ReaderKnownBy::kJournal:
    case ReaderKnownBy::kChosenJournal:
      return ContentsKept::kNothing;
    default:
      return ContentsKept::kStorage;
  }
}

// Only restores count, and versions compare as numbers, so "10" beats "9". An empty version on
// either side means no downgrade; EvidenceFor leaves the reader's version empty after an
// interrupted or damaged check.
bool Downgrades(const WriteEvidence& evidence) {
  return evidence.job == WriteJob::kRestore && !evidence.readerFw2.empty() &&
         !evidence.imageFw2.empty() &&
         ParseVersionNumber(evidence.imageFw2) < ParseVersionNumber(evidence.readerFw2);
}

// What a restore needs the person's word for: an image that names another reader than the
// evidence does, or any identity at all for a reader that names none.
std::optional<WriteRefusal> IdentityQuestion(const WriteEvidence& evidence) {
  if (evidence.job != WriteJob::kRestore)
    return std::nullopt;
  if (NamesNoReader(evidence.knownBy))
    return WriteRefusal{.reason = RefusalReason::kNoIdentity, .serial = evidence.imageSerial};
  // Serials compare as exact strings, so an empty reader serial differs from any non-empty image
  // serial and is asked about.
  if (evidence.readerSerial != evidence.imageSerial) {
    return WriteRefusal{.reason = RefusalReason::kAnotherIdentity,
                        .serial = evidence.imageSerial,
                        .own = evidence.readerSerial};
  }
  return std::nullopt;
}

GateDecision Refused(WriteRefusal refusal) {
  GateDecision decision;
  decision.verdict = GateVerdict::kRefuse;
  decision.refusal = std::move(refusal);
  return decision;
}

std::string SerialOf(std::span<const uint8_t> image) {
  // An image shorter than one block, or a block with no serial, yields an empty serial.
  if (image.size() < kBlockSize)
    return {};
  ConfigBlock block;
  std::copy_n(image.begin(), kBlockSize, block.begin());
  return Utf16ToUtf8(SerialNumberOf(block).value_or(std::u16string()));
}

}  // namespace

GateDecision DecideWrite(const WriteEvidence& evidence, const WriteConsent& consent) {
  const bool readable = evidence.knownBy != ReaderKnownBy::kNothing;
  // A check of another reader and an update with nothing read are both reported as not the checked
  // reader, so only a restore reaches the unreadable refusal.
  if (!evidence.checkedThisReader || (evidence.job == WriteJob::kUpdate && !readable))
    return Refused({.reason = RefusalReason::kNotTheCheckedReader});
  if (!readable)
    return Refused({.reason = RefusalReason::kStorageUnreadable});
  // An update writes nothing but the reader's own blocks: a reader that names none has none.
  if (evidence.job == WriteJob::kUpdate && NamesNoReader(evidence.knownBy))
    return Refused({.reason = RefusalReason::kNotTheCheckedReader});
  // A part size of 0 means unknown, so the size test is skipped rather than refusing every image.
  if (evidence.partBytes != 0 && evidence.imageBytes > evidence.partBytes) {
    return Refused({.reason = RefusalReason::kImageTooLarge,
                    .imageBytes = evidence.imageBytes,
                    .partBytes = evidence.partBytes});
  }
  if (evidence.journalInUse)
    return Refused({.reason = RefusalReason::kJournalInUse, .journal = evidence.journalPath});
  GateDecision decision;
  decision.writesInterruptedRestore =
      evidence.job == WriteJob::kUpdate && evidence.interrupted == InterruptedJob::kRestore;
  if (decision.writesInterruptedRestore && !evidence.interruptedImageKept)
    return Refused(
        {.reason = RefusalReason::kRestoreImageMissing, .journal = evidence.journalPath});
  // Set before the identity question so that a kAsk decision also carries the downgrade and what
  // will be kept.
  decision.downgrade = Downgrades(evidence);
  decision.keep = KeptOf(evidence.knownBy);
  // Either force or agreement silences the question. For example, restoring an image with serial B
  // to reader A with neither returns kAsk with serial B and own A.
  if (const std::optional<WriteRefusal> question = IdentityQuestion(evidence);
      question && !consent.force && !consent.agreed) {
    decision.verdict = GateVerdict::kAsk;
    decision.refusal = *question;
    return decision;
  }
  decision.verdict = GateVerdict::kWrite;
  return decision;
}

WriteEvidence EvidenceFor(const ToolState& state, const ReaderIdentity& reader,
                          const ReaderHardware& hardware, WriteJob job,
                          std::span<const uint8_t> image) {
  WriteEvidence evidence;
  evidence.job = job;
  evidence.partBytes = hardware.storageBytes;
  evidence.imageBytes = image.size();
  evidence.imageSerial = SerialOf(image);
  evidence.imageFw2 =
      job == WriteJob::kRestore ? VersionsOfImage(image).fw2 : state.imageFw2Version;
  // An unnamed check is taken first and returns early, so readerSerial, readerFw2 and the journal
  // facts stay empty.
  if (state.unnamed) {
    evidence.knownBy = state.unnamed->knownBy;
    evidence.checkedThisReader = SameReader(state.unnamed->identity, reader);
    return evidence;
  }
  if (!state.checked)
    return evidence;
  const CheckedReader& checked = *state.checked;
  evidence.knownBy = checked.knownBy;
  evidence.checkedThisReader = SameReader(checked.identity, reader);
  evidence.readerSerial = Utf16ToUtf8(SerialNumberOf(checked.config).value_or(std::u16string()));
  if (!checked.interrupted() && !checked.damaged)
    evidence.readerFw2 = state.deviceFw2Version;
  if (checked.journal) {
    const UpdateJournal& journal = checked.journal->journal;
    evidence.interrupted =
        journal.kind == kJournalKindRestore ? InterruptedJob::kRestore : InterruptedJob::kUpdate;
    evidence.journalPath = checked.journal->path;
    evidence.interruptedImageKept = !checked.journalImage.empty();
    // An update that finishes an interrupted restore writes the restore's image, so its size check
    // uses the journal's write length.
    if (job == WriteJob::kUpdate && evidence.interrupted == InterruptedJob::kRestore)
      evidence.imageBytes = journal.writeLength;
  }
  return evidence;
}

GateDecision PreviewWrite(const ToolState& state, const ReaderHardware& hardware, WriteJob job,
                          std::span<const uint8_t> image, const WriteConsent& consent) {
  // With neither a checked nor an unnamed reader, the default identity is passed, and
  // EvidenceFor's bare evidence is refused as not the checked reader.
  ReaderIdentity checkedReader;
  if (state.checked)
    checkedReader = state.checked->identity;
  else if (state.unnamed)
    checkedReader = state.unnamed->identity;
  return DecideWrite(EvidenceFor(state, checkedReader, hardware, job, image), consent);
}

}  // namespace kq
