#include "procedures/interrupted_reader.h"

#include <algorithm>
#include <vector>

#include "device/vendor_commands.h"
#include "image/config_checksum.h"
#include "image/section_pages.h"
#include "procedures/identity_first_write.h"
#include "procedures/procedure_steps.h"
#include "procedures/storage_access.h"
#include "recovery/journal_evidence.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

inline constexpr std::string_view kNewChipText = "The chip is new.";
inline constexpr std::string_view kNewChipCaption = "Read device NG";

class UnsignedReaderCheck {
 public:
  explicit UnsignedReaderCheck(ProcedureFrame& frame)
      : frame_(frame),
        state_(frame.state()),
        identity_(IdentityOf(frame.reader())),
        hardware_(HardwareOf(frame.reader())) {}

  MessageId Run(std::span<const uint8_t> block) {
    std::vector<FoundJournal> candidates = SameHardwareJournals();
    if (!ReadStorage(block, candidates))
      return msg::kBlockReadFailed;
    std::vector<FoundJournal> fitting;
    for (FoundJournal& found : candidates) {
      const JournalFit fit = JournalFitsReader(found.journal, Sighting(), ImageOf(found.journal));
      if (fit.fits)
        fitting.push_back(std::move(found));
    }
    if (!fitting.empty())
      return Choose(std::move(fitting));
    if (const std::optional<ConfigBlock> own = UnsignedOwnBlock(Sighting())) {
      Take(*own, TrailerFor(*own), std::nullopt);
      state_.checked->fromOwnBlock = true;
      return 0;
    }
    frame_.host().ShowMessageBox(kNewChipText, kNewChipCaption, MessageBoxIcon::kError);
    return msg::kNewChip;
  }

 private:
  UnsignedReader Sighting() const {
    UnsignedReader reader;
    reader.hardware = hardware_;
    reader.storage = storage_;
    reader.writeUnit = FirstWriteUnitLength(frame_.reader());
    reader.writtenInPlace = frame_.reader().storage == FirmwareStorage::kSectors;
    return reader;
  }

  std::vector<FoundJournal> SameHardwareJournals() {
    UpdateRecords* records = frame_.records();
    if (records == nullptr)
      return {};
    std::vector<FoundJournal> journals = records->journals().Journals(state_.recoveryNotes);
    std::erase_if(journals, [&](const FoundJournal& found) {
      return found.journal.hardware.Known() && !(found.journal.hardware == hardware_);
    });
    return journals;
  }

  // Reads as much of the storage as the evidence needs: the block and the unit behind it (which
  // proves the block whole), and the written length of every candidate's image.
  bool ReadStorage(std::span<const uint8_t> block, const std::vector<FoundJournal>& candidates) {
    const std::size_t unit = FirstWriteUnitLength(frame_.reader());
    std::size_t length = std::max<std::size_t>(2 * kBlockSize, kBlockSize + 2 * unit);
    for (const FoundJournal& found : candidates)
      length = std::max<std::size_t>(length, found.journal.writeLength);
    if (hardware_.storageBytes != 0)
      length = std::min<std::size_t>(length, hardware_.storageBytes);
    length = (length + unit - 1) / unit * unit;
    storage_.assign(length, 0xFF);
    std::copy(block.begin(), block.end(), storage_.begin());
    return ReadStorageWithRetries(frame_.channel(), frame_.reader(), kBlockSize,
                                  std::span(storage_).subspan(kBlockSize));
  }

  // The image the journal's write puts down, when it can be known here: an update's is the
  // carried firmware with the journal's blocks, as long as it is the one the journal's checksum
  // names (a later version of the tool carries other firmware). A restore's file is not kept.
  std::vector<uint8_t> ImageOf(const UpdateJournal& journal) {
    if (journal.kind != kJournalKindUpdate)
      return {};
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

  // Applied without a question only when the evidence and the records agree fully: one journal,
  // of this run's own store, for this very port. Otherwise the person chooses.
  MessageId Choose(std::vector<FoundJournal> fitting) {
    const bool provenHere = fitting.size() == 1 && fitting.front().trusted &&
                            !PlaceOf(identity_).empty() &&
                            PlaceOf(fitting.front().journal.reader) == PlaceOf(identity_);
    std::optional<std::size_t> chosen;
    const std::string& wanted = frame_.context().choice.journal;
    if (!wanted.empty()) {
      for (std::size_t i = 0; i < fitting.size(); ++i) {
        if (fitting[i].journal.id == wanted)
          chosen = i;
      }
      if (!chosen)
        state_.recoveryNotes.push_back(
            {.kind = RecordNoteKind::kChosenJournalMisfits, .journal = wanted});
    } else if (provenHere) {
      chosen = 0;
    }
    std::vector<JournalCandidate> candidates;
    for (const FoundJournal& found : fitting)
      candidates.push_back(CandidateOf(found));
    if (!chosen && wanted.empty())
      chosen = frame_.host().ChooseJournal(candidates);
    if (!chosen || *chosen >= fitting.size()) {
      state_.journalCandidates = std::move(candidates);
      return msg::kJournalNotChosen;
    }
    FoundJournal& journal = fitting[*chosen];
    state_.deviceFw1Version = journal.journal.deviceFw1Version;
    state_.deviceFw2Version = journal.journal.deviceFw2Version;
    Take(journal.journal.config, journal.journal.trailer, std::move(journal));
    return 0;
  }

  // The trailer that goes with the reader's own block when no journal kept it: the one the cut
  // write left behind the sections, if it is that block's (its checksum matches), else a blank
  // one, as a reader without sections gets.
  TrailerBlock TrailerFor(const ConfigBlock& own) const {
    TrailerBlock trailer;
    trailer.fill(0xFF);
    const std::size_t at = kBlockSize +
                           static_cast<std::size_t>(DeclaredSectionLength(own, kSectionFw1)) +
                           static_cast<std::size_t>(DeclaredSectionLength(own, kSectionFw2));
    if (at + kBlockSize > storage_.size())
      return trailer;
    std::copy_n(storage_.begin() + static_cast<std::ptrdiff_t>(at), kBlockSize, trailer.begin());
    const uint16_t stored = static_cast<uint16_t>(trailer[kConfigChecksumOffset] << 8 |
                                                  trailer[kConfigChecksumOffset + 1]);
    if (stored != ConfigChecksum(own))
      trailer.fill(0xFF);
    return trailer;
  }

  void Take(const ConfigBlock& config, const TrailerBlock& trailer,
            std::optional<FoundJournal> journal) {
    state_.deviceImage.config = config;
    state_.deviceImage.trailer = trailer;
    state_.checked = CheckedReader{identity_, hardware_, config, trailer, std::move(journal)};
  }

  ProcedureFrame& frame_;
  ToolState& state_;
  const ReaderIdentity identity_;
  const ReaderHardware hardware_;
  std::vector<uint8_t> storage_;
};

}  // namespace

MessageId CheckUnsignedReader(ProcedureFrame& frame, std::span<const uint8_t> block) {
  return UnsignedReaderCheck(frame).Run(block);
}

}  // namespace kq
