#include "procedures/reader_journals.h"

#include <algorithm>

#include "procedures/procedure_steps.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

bool NamesJournal(const std::vector<FoundJournal>& journals, const std::string& id) {
  return std::any_of(journals.begin(), journals.end(),
                     [&](const FoundJournal& found) { return found.journal.id == id; });
}

}  // namespace

ReaderJournals::ReaderJournals(ProcedureFrame& frame)
    : frame_(frame),
      state_(frame.state()),
      identity_(IdentityOf(frame.reader())),
      hardware_(HardwareOf(frame.reader())) {
  UpdateRecords* records = frame_.records();
  if (records == nullptr)
    return;
  JournalStore& journals = records->journals();
  for (FoundJournal& found : journals.Journals(state_.recoveryNotes)) {
    if (found.journal.hardware.Known() && !(found.journal.hardware == hardware_)) {
      if (found.journal.id == Wanted())
        NoteWantedMisfit("its reader's controller or flash answered differently");
      continue;
    }
    (journals.InUse(found) ? inUse_ : candidates_).push_back(std::move(found));
  }
  if (NamesJournal(inUse_, Wanted()))
    NoteWantedMisfit("its update is running");
}

const std::string& ReaderJournals::Wanted() const {
  return frame_.context().choice.journal;
}

void ReaderJournals::NoteWantedMisfit(const std::string& why) {
  if (wantedNoted_)
    return;
  wantedNoted_ = true;
  state_.recoveryNotes.push_back(
      {.kind = RecordNoteKind::kChosenJournalMisfits, .journal = Wanted(), .problem = why});
}

std::vector<uint8_t> ReaderJournals::ImageOf(const FoundJournal& found) {
  const UpdateJournal& journal = found.journal;
  if (journal.kind == kJournalKindRestore) {
    UpdateRecords* records = frame_.records();
    std::optional<std::vector<uint8_t>> kept =
        records != nullptr ? records->journals().KeptImage(found) : std::nullopt;
    return kept.value_or(std::vector<uint8_t>());
  }
  ToolState scratch;
  scratch.programImage = state_.programImage;
  scratch.imageFw1Version = journal.imageFw1Version;
  scratch.imageFw2Version = journal.imageFw2Version;
  std::optional<std::vector<uint8_t>> image =
      UpdateImageFor(scratch, journal.config, journal.trailer);
  if (!image || image->size() != journal.writeLength)
    return {};
  if (!journal.imageSha256.empty() && Sha256Hex(*image) != journal.imageSha256)
    return {};
  return std::move(*image);
}

std::vector<FoundJournal> ReaderJournals::Fitting(const UnsignedReader& sighting) {
  std::vector<FoundJournal> fitting;
  for (const FoundJournal& found : candidates_) {
    const JournalFit fit = JournalFitsReader(found.journal, sighting, ImageOf(found));
    if (fit.fits)
      fitting.push_back(found);
    else if (found.journal.id == Wanted())
      NoteWantedMisfit(fit.reason);
  }
  if (!Wanted().empty() && !NamesJournal(candidates_, Wanted()))
    NoteWantedMisfit("no journal of that name is kept");
  return fitting;
}

bool ReaderJournals::InThisPort(const FoundJournal& found) const {
  return !PlaceOf(identity_).empty() && PlaceOf(found.journal.reader) == PlaceOf(identity_);
}

bool ReaderJournals::Proven(const std::vector<FoundJournal>& fitting) const {
  return fitting.size() == 1 && fitting.front().trusted && InThisPort(fitting.front());
}

MessageId ReaderJournals::Take(std::vector<FoundJournal> fitting, bool mayAsk) {
  std::optional<std::size_t> chosen;
  bool byThePerson = false;
  for (std::size_t i = 0; i < fitting.size() && !Wanted().empty(); ++i) {
    if (fitting[i].journal.id == Wanted()) {
      chosen = i;
      byThePerson = true;
    }
  }
  if (!chosen && Wanted().empty() && Proven(fitting))
    chosen = 0;
  if (fitting.empty())
    return kNoJournalFits;
  std::vector<JournalCandidate> candidates;
  for (const FoundJournal& found : fitting)
    candidates.push_back(CandidateOf(found));
  if (!chosen && Wanted().empty() && mayAsk) {
    chosen = frame_.host().ChooseJournal(candidates);
    byThePerson = chosen.has_value();
  }
  if (!chosen || *chosen >= fitting.size()) {
    state_.journalCandidates = std::move(candidates);
    return msg::kJournalNotChosen;
  }
  FoundJournal& journal = fitting[*chosen];
  const UpdateJournal& kept = journal.journal;
  state_.deviceFw1Version = kept.deviceFw1Version;
  state_.deviceFw2Version = kept.deviceFw2Version;
  state_.deviceImage.config = kept.config;
  state_.deviceImage.trailer = kept.trailer;
  std::vector<uint8_t> image;
  if (kept.kind == kJournalKindRestore)
    image = ImageOf(journal);
  CheckedReader& checked = state_.checked.emplace();
  checked.identity = identity_;
  checked.hardware = hardware_;
  checked.knownBy = byThePerson ? ReaderKnownBy::kChosenJournal : ReaderKnownBy::kJournal;
  checked.config = kept.config;
  checked.trailer = kept.trailer;
  checked.journalImage = std::move(image);
  checked.journal = std::move(journal);
  return 0;
}

}  // namespace kq
