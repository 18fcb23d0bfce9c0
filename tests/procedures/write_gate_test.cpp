// What may be written onto a reader, decided in one place: a table of evidence and the decision.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "procedures/write_gate.h"

namespace kq {
namespace {

constexpr uint64_t k64KiB = 64 * 1024;
constexpr uint64_t kImage = 67584;

// A reader the check knew by its own signed block, and an update of it to the carried firmware.
WriteEvidence Update() {
  WriteEvidence evidence;
  evidence.job = WriteJob::kUpdate;
  evidence.knownBy = ReaderKnownBy::kSignedBlock;
  evidence.checkedThisReader = true;
  evidence.readerSerial = "SERIAL-A";
  evidence.imageSerial = "SERIAL-A";
  evidence.readerFw2 = "201712070001";
  evidence.imageFw2 = "201805010001";
  evidence.imageBytes = kImage;
  return evidence;
}

// The same reader, and a backup written back to it.
WriteEvidence Restore() {
  WriteEvidence evidence = Update();
  evidence.job = WriteJob::kRestore;
  evidence.readerFw2 = "201805010001";
  evidence.imageFw2 = "201805010001";
  return evidence;
}

template <typename Change>
WriteEvidence With(WriteEvidence evidence, Change change) {
  change(evidence);
  return evidence;
}

struct GateCase {
  const char* name;
  WriteEvidence evidence;
  WriteConsent consent;
  GateVerdict verdict;
  std::optional<RefusalReason> reason;
  ContentsKept keep = ContentsKept::kNothing;
  bool downgrade = false;
};

const GateCase kCases[] = {
    {"an update of the checked reader",
     Update(),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"an update of another reader than the checked one",
     With(Update(), [](auto& e) { e.checkedThisReader = false; }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kNotTheCheckedReader},
    {"an update after a check that could not read the storage",
     With(Update(), [](auto& e) { e.knownBy = ReaderKnownBy::kNothing; }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kNotTheCheckedReader},
    {"an update of a blank reader: it has no blocks of its own",
     With(Update(), [](auto& e) { e.knownBy = ReaderKnownBy::kBlank; }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kNotTheCheckedReader},
    {"an image larger than a 64 KiB part",
     With(Update(), [](auto& e) { e.partBytes = k64KiB; }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kImageTooLarge},
    {"an image larger than the part, forced",
     With(Update(), [](auto& e) { e.partBytes = k64KiB; }),
     {.force = true, .agreed = true},
     GateVerdict::kRefuse,
     RefusalReason::kImageTooLarge},
    {"a part of unknown size goes on",
     With(Update(), [](auto& e) { e.partBytes = 0; }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"a part as large as the image",
     With(Update(), [](auto& e) { e.partBytes = kImage; }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"an unconfirmed block without a journal is still the reader's own",
     With(Update(), [](auto& e) { e.knownBy = ReaderKnownBy::kUnconfirmedBlock; }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"its own unsigned block: the storage as it stands is kept",
     With(Update(), [](auto& e) { e.knownBy = ReaderKnownBy::kOwnUnsignedBlock; }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kStorage},
    {"finishing a journal: its identity is kept there already",
     With(Update(),
          [](auto& e) {
            e.knownBy = ReaderKnownBy::kJournal;
            e.interrupted = InterruptedJob::kUpdate;
          }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kNothing},
    {"finishing a journal whose update runs elsewhere",
     With(Update(),
          [](auto& e) {
            e.knownBy = ReaderKnownBy::kJournal;
            e.interrupted = InterruptedJob::kUpdate;
            e.journalInUse = true;
          }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kJournalInUse},
    {"finishing a restore whose image is kept",
     With(Update(),
          [](auto& e) {
            e.knownBy = ReaderKnownBy::kChosenJournal;
            e.interrupted = InterruptedJob::kRestore;
            e.interruptedImageKept = true;
          }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kNothing},
    {"finishing a restore whose image is gone",
     With(Update(),
          [](auto& e) {
            e.knownBy = ReaderKnownBy::kJournal;
            e.interrupted = InterruptedJob::kRestore;
          }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kRestoreImageMissing},
    {"a restore of the reader's own backup",
     Restore(),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"a restore to older firmware is said, not refused",
     With(Restore(), [](auto& e) { e.imageFw2 = "201712070001"; }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage,
     /*downgrade=*/true},
    {"a restore after a check that could not read the storage",
     With(Restore(), [](auto& e) { e.knownBy = ReaderKnownBy::kNothing; }),
     {.force = true, .agreed = true},
     GateVerdict::kRefuse,
     RefusalReason::kStorageUnreadable},
    {"a restore to a reader the check did not look at",
     With(Restore(), [](auto& e) { e.checkedThisReader = false; }),
     {},
     GateVerdict::kRefuse,
     RefusalReason::kNotTheCheckedReader},
    {"another reader's backup, nobody asked",
     With(Restore(), [](auto& e) { e.imageSerial = "SERIAL-B"; }),
     {},
     GateVerdict::kAsk,
     RefusalReason::kAnotherIdentity},
    {"another reader's backup, the person agreed",
     With(Restore(), [](auto& e) { e.imageSerial = "SERIAL-B"; }),
     {.agreed = true},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"another reader's backup, forced",
     With(Restore(), [](auto& e) { e.imageSerial = "SERIAL-B"; }),
     {.force = true},
     GateVerdict::kWrite,
     {},
     ContentsKept::kCheckedImage},
    {"a backup for a blank reader, nobody asked",
     With(Restore(), [](auto& e) { e.knownBy = ReaderKnownBy::kBlank; }),
     {},
     GateVerdict::kAsk,
     RefusalReason::kNoIdentity},
    {"a backup for a reader holding what names no reader, forced: what it holds is kept",
     With(Restore(), [](auto& e) { e.knownBy = ReaderKnownBy::kUnrecognised; }),
     {.force = true},
     GateVerdict::kWrite,
     {},
     ContentsKept::kStorage},
    {"a backup of the reader a journal names",
     With(Restore(),
          [](auto& e) {
            e.knownBy = ReaderKnownBy::kJournal;
            e.interrupted = InterruptedJob::kUpdate;
          }),
     {},
     GateVerdict::kWrite,
     {},
     ContentsKept::kNothing},
    {"a restore larger than the part, with the person's word",
     With(Restore(), [](auto& e) { e.partBytes = k64KiB; }),
     {.agreed = true},
     GateVerdict::kRefuse,
     RefusalReason::kImageTooLarge},
};

TEST(WriteGate, DecidesFromTheEvidenceAndThePersonsWord) {
  for (const GateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const GateDecision decision = DecideWrite(c.evidence, c.consent);
    EXPECT_EQ(decision.verdict, c.verdict);
    if (c.reason) {
      EXPECT_EQ(decision.refusal.reason, *c.reason);
    } else {
      EXPECT_EQ(decision.keep, c.keep);
      EXPECT_EQ(decision.downgrade, c.downgrade);
    }
  }
}

// A refusal carries what a person needs to hear: the sizes, the two identities.
TEST(WriteGate, ARefusalCarriesItsFacts) {
  const GateDecision tooLarge =
      DecideWrite(With(Update(), [](auto& e) { e.partBytes = k64KiB; }), {});
  EXPECT_EQ(tooLarge.refusal.imageBytes, kImage);
  EXPECT_EQ(tooLarge.refusal.partBytes, k64KiB);
  const GateDecision another =
      DecideWrite(With(Restore(), [](auto& e) { e.imageSerial = "SERIAL-B"; }), {});
  EXPECT_EQ(another.refusal.serial, "SERIAL-B");
  EXPECT_EQ(another.refusal.own, "SERIAL-A");
  EXPECT_EQ(RefusalText(another.refusal, "{serial} instead of {own}"),
            "SERIAL-B instead of SERIAL-A");
}

}  // namespace
}  // namespace kq
