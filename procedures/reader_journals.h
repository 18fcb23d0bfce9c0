#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ports/message_id.h"
#include "procedures/procedure_frame.h"
#include "recovery/journal_evidence.h"

namespace kq {

// The journals that may be the checked reader's, and the rules that decide whether one is. The
// storage's evidence (recovery/journal_evidence.h) is necessary, never sufficient: a journal is
// applied without a question only when it is the one that fits, of this run's own records, for
// this very port, and its writer is not running; a journal whose writer runs is nobody's to take;
// anything less sure is the person's to choose. A journal the person named (the context's
// journal id) that cannot be taken is noted with why.
class ReaderJournals {
 public:
  explicit ReaderJournals(ProcedureFrame& frame);

  // The journals of readers whose controller and flash answer as this one's do, but those whose
  // writer runs.
  const std::vector<FoundJournal>& Candidates() const { return candidates_; }

  // The candidates the storage's evidence fits (`sighting`), with the image each one's write
  // puts down where it is known.
  std::vector<FoundJournal> Fitting(const UnsignedReader& sighting);

  // Whether the rules apply this journal without a question: the only one that fits, of this
  // run's own records, for this very port.
  bool Proven(const std::vector<FoundJournal>& fitting) const;
  bool InThisPort(const FoundJournal& found) const;

  // Makes the chosen one of the fitting journals the checked reader's: the one the person named,
  // else a proven one, else (with `mayAsk`) the one the host's question gets. 0, the tool state's
  // checked reader taken from the journal; kJournalNotChosen when journals fit and none was
  // chosen (they are kept in the tool state as candidates); 1 when none fits and none was named
  // (nothing is changed).
  MessageId Take(std::vector<FoundJournal> fitting, bool mayAsk);

  // The image a journal's write puts down, where it can be known here: an update's is the carried
  // firmware with the journal's blocks, as long as it is the one the journal's checksum names (a
  // later version of the tool carries other firmware); a restore's is the one kept beside it.
  std::vector<uint8_t> ImageOf(const FoundJournal& found);

  // The journal the person named, if any.
  const std::string& Wanted() const;

 private:
  void NoteWantedMisfit(const std::string& why);

  ProcedureFrame& frame_;
  ToolState& state_;
  const ReaderIdentity identity_;
  const ReaderHardware hardware_;
  std::vector<FoundJournal> candidates_;
  std::vector<FoundJournal> inUse_;
  bool wantedNoted_ = false;
};

// Returned by ReaderJournals::Take when no journal fits.
inline constexpr MessageId kNoJournalFits = 1;

}  // namespace kq
