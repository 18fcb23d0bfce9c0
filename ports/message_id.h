#pragma once

#include <cstdint>

namespace kq {

// Identifier of a string resource. The procedures also end with the MessageId of their failing
// step as their failure value.
using MessageId = int32_t;

namespace msg {
inline constexpr MessageId kFwIsLatest = 102;
inline constexpr MessageId kOldFirmware = 104;
inline constexpr MessageId kUpToDate = 105;
inline constexpr MessageId kConnectDevice = 109;
inline constexpr MessageId kUpdateComplete = 528;

inline constexpr MessageId kDeviceNotFound = 288;
inline constexpr MessageId kEraseFailed = 420;
inline constexpr MessageId kReadBackFailed = 442;
inline constexpr MessageId kBlockReadFailed = 445;
inline constexpr MessageId kSectionReadFailed = 448;
inline constexpr MessageId kVerifyFailed = 483;
inline constexpr MessageId kWriteFailed = 514;
inline constexpr MessageId kResetFailed = 526;
inline constexpr MessageId kNewChip = 527;

// Recovery of interrupted updates, and readers that another program is using.
inline constexpr MessageId kInterruptedUpdate = 544;    // status: an update to finish is offered
inline constexpr MessageId kJournalFailed = 545;        // failure: the journal cannot be written
inline constexpr MessageId kReaderBeingUpdated = 546;   // status: another program updates it
inline constexpr MessageId kReaderInUse = 547;          // status: another program checks it
inline constexpr MessageId kNotTheCheckedReader = 548;  // failure: the blocks are another's
inline constexpr MessageId kJournalNotChosen = 549;  // failure: a journal may fit, none was chosen
inline constexpr MessageId kDamagedFirmware = 550;   // status: the code differs from its version's
inline constexpr MessageId kJournalQuestion = 551;   // question: is this journal the reader's?

// What the main window says of its own doings (a block of its own: 560-575).
inline constexpr MessageId kClosesWhenSafe = 560;   // status: a close waits for the reader
inline constexpr MessageId kCheckingDevice = 561;   // status words: a check runs
inline constexpr MessageId kErasingFirmware = 562;  // status words: the update's phases
inline constexpr MessageId kWritingFirmware = 563;
inline constexpr MessageId kReadingFirmwareBack = 564;
inline constexpr MessageId kVerifyingFirmware = 565;
inline constexpr MessageId kRestartingDevice = 566;
inline constexpr MessageId kKeepDeviceConnected = 567;   // status words: under every phase
inline constexpr MessageId kLooksAgainSoon = 568;        // status: a busy reader is looked at again
inline constexpr MessageId kStoppedLookingAgain = 569;   // status: the looks are used up
inline constexpr MessageId kCheckFailedPlugAgain = 570;  // status words: a check that failed
inline constexpr MessageId kNoFirmwareOfThisProduct = 571;  // status words: a blank or foreign chip
inline constexpr MessageId kCarriedImageUnreadable = 572;   // status words: the image did not load
inline constexpr MessageId kRecordNotesHeading = 573;       // status: above the records' notes
inline constexpr MessageId kUnfinishedUpdateFacts = 574;    // status: one journal to choose from

// The notes about the tool's records, under kRecordNotesHeading (a block of its own: 576-591).
inline constexpr MessageId kJournalRefusedNote = 576;
inline constexpr MessageId kJournalSetAsideNote = 577;
inline constexpr MessageId kChosenJournalMisfitsNote = 578;
inline constexpr MessageId kNoJournalPlaceNote = 579;
inline constexpr MessageId kBackupNotKeptNote = 580;
inline constexpr MessageId kJournalNotWrittenNote = 581;
inline constexpr MessageId kProgressNotRecordedNote = 582;
inline constexpr MessageId kEraseChangedNothingNote = 583;
inline constexpr MessageId kChecksumMismatchNote = 584;
inline constexpr MessageId kLayoutBeyondPartNote = 585;

// Why a write wrote nothing: the refusals of the write gate (a block of their own: 592-607). The
// refusal to write another reader's blocks is kNotTheCheckedReader.
inline constexpr MessageId kImageTooLargeRefusal = 592;
inline constexpr MessageId kStorageUnreadableRefusal = 593;
inline constexpr MessageId kAnotherIdentityRefusal = 594;
inline constexpr MessageId kNoIdentityRefusal = 595;
inline constexpr MessageId kJournalInUseRefusal = 596;
inline constexpr MessageId kRestoreImageMissingRefusal = 597;
}  // namespace msg

}  // namespace kq
