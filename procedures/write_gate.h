#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "procedures/write_refusal.h"

namespace kq {

struct ToolState;
struct ReaderIdentity;
struct ReaderHardware;

// The one place that decides whether a reader's storage may be written, for every path that
// writes one (an update, the finish of an interrupted one, a restore; from a window or the
// command line), from what the storage, the records and discovery say. No host decides any of
// this itself: a host asks the gate what a write would do, puts the gate's question to the
// person where it can, and says the gate's refusal in its own words.

// What is asked for: the carried firmware with the reader's own blocks (which also finishes an
// interrupted job), or an image the person named.
enum class WriteJob : uint8_t { kUpdate, kRestore };

// How the last check of the reader knew whose it is.
enum class ReaderKnownBy : uint8_t {
  kNothing,       // no check of this reader read its storage far enough to tell
  kBlank,         // its storage is erased and no journal fits it: it names no reader
  kUnrecognised,  // its storage holds something that names no reader, and no journal fits it
  kSignedBlock,   // its signed configuration block, which its trailer's checksum confirms
  // Its signed block, which its trailer's checksum does not confirm, and no journal fits it:
  // taken as its own, as the tool always has (readers in the field carry such blocks).
  kUnconfirmedBlock,
  kOwnUnsignedBlock,  // its own block, whole but unsigned, that a cut write left; no journal
  kJournal,           // a journal that fits it, applied under the rules without a question
  kChosenJournal,     // a journal that fits it, that the person chose
};

// What the job left unfinished on the reader, as its journal records it.
enum class InterruptedJob : uint8_t { kNone, kUpdate, kRestore };

// What is kept of the reader before the write.
enum class ContentsKept : uint8_t {
  kNothing,       // nothing of its own to keep: blank, or interrupted with a journal holding it
  kCheckedImage,  // the configuration block, code and trailer the check read
  kStorage,       // the storage as it stands, over the length the write covers
};

struct WriteEvidence {
  WriteJob job = WriteJob::kUpdate;
  ReaderKnownBy knownBy = ReaderKnownBy::kNothing;
  // The reader the write would go to is the one the check looked at (same USB node and serial).
  bool checkedThisReader = false;
  std::string readerSerial;  // the identity the evidence gives the reader; empty: none
  std::string imageSerial;   // the identity the written configuration block gives
  std::string readerFw2;     // the reader's FW2 version, where its code is its own and readable
  std::string imageFw2;
  InterruptedJob interrupted = InterruptedJob::kNone;
  std::string journalPath;            // the interrupted job's journal, for messages
  bool journalInUse = false;          // a running write holds that journal
  bool interruptedImageKept = false;  // a restore's image is in the records, whole
  uint64_t partBytes = 0;             // the flash part's size; 0 when not known
  uint64_t imageBytes = 0;
};

// What the person said: --force, or yes to the gate's question.
struct WriteConsent {
  bool force = false;
  bool agreed = false;
};

enum class GateVerdict : uint8_t {
  kWrite,
  kAsk,  // the person must agree first: the decision's refusal says to what
  kRefuse,
};

struct GateDecision {
  GateVerdict verdict = GateVerdict::kRefuse;
  // Why not (kRefuse), or what the person is asked to agree to (kAsk).
  WriteRefusal refusal;
  // The write puts older firmware on the reader than it holds: said, never refused.
  bool downgrade = false;
  ContentsKept keep = ContentsKept::kNothing;
  // What the interrupted job's journal says to write instead of the job asked for: a restore's
  // image (when the job asked for is an update).
  bool writesInterruptedRestore = false;
};

GateDecision DecideWrite(const WriteEvidence& evidence, const WriteConsent& consent);

// The evidence for a write to `reader` from what the last check found (the tool state) and what
// would be written (`image`: the configuration block first). Whether the journal is in use is
// the writer's to ask, right before it writes.
WriteEvidence EvidenceFor(const ToolState& state, const ReaderIdentity& reader,
                          const ReaderHardware& hardware, WriteJob job,
                          std::span<const uint8_t> image);

// What a write of `image` to the reader the last check looked at would meet at the gate (the
// journal's writer aside, which the write asks right before it writes): a host asks this to put
// the gate's question to the person before the write, and to say what the write will do.
GateDecision PreviewWrite(const ToolState& state, const ReaderHardware& hardware, WriteJob job,
                          std::span<const uint8_t> image, const WriteConsent& consent);

}  // namespace kq
