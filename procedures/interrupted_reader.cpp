#include "procedures/interrupted_reader.h"

#include <algorithm>
#include <vector>

#include "device/vendor_commands.h"
#include "image/config_checksum.h"
#include "image/section_pages.h"
#include "procedures/identity_first_write.h"
#include "procedures/reader_journals.h"
#include "procedures/storage_access.h"

namespace kq {
namespace {

inline constexpr std::string_view kNewChipText = "The chip is new.";
inline constexpr std::string_view kNewChipCaption = "Read device NG";

bool Erased(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class UnsignedReaderCheck {
 public:
  explicit UnsignedReaderCheck(ProcedureFrame& frame)
      : frame_(frame), state_(frame.state()), journals_(frame) {}

  MessageId Run(std::span<const uint8_t> block) {
    if (!ReadStorage(block)) {
      state_.unnamed = UnnamedReader{IdentityOf(frame_.reader()), ReaderKnownBy::kNothing};
      return msg::kBlockReadFailed;
    }
    const MessageId taken = journals_.Take(journals_.Fitting(Sighting()), true);
    if (taken == 0)
      return 0;
    // Journals may be its own but none was chosen: it names no reader until one is (a restore
    // may still give it an identity, on the person's word).
    if (taken == msg::kJournalNotChosen) {
      NameNobody();
      return taken;
    }
    if (const std::optional<ConfigBlock> own = UnsignedOwnBlock(Sighting())) {
      Take(*own, TrailerFor(*own));
      return 0;
    }
    NameNobody();
    frame_.host().ShowMessageBox(kNewChipText, kNewChipCaption, MessageBoxIcon::kError);
    return msg::kNewChip;
  }

 private:
  void NameNobody() {
    state_.unnamed =
        UnnamedReader{IdentityOf(frame_.reader()),
                      Erased(storage_) ? ReaderKnownBy::kBlank : ReaderKnownBy::kUnrecognised};
  }

  UnsignedReader Sighting() const {
    UnsignedReader reader;
    reader.hardware = HardwareOf(frame_.reader());
    reader.storage = storage_;
    reader.writeUnit = FirstWriteUnitLength(frame_.reader());
    reader.writtenInPlace = frame_.reader().storage == FirmwareStorage::kSectors;
    return reader;
  }

  // Reads as much of the storage as the evidence needs: the block and the unit behind it (which
  // proves the block whole), and the written length of every candidate's image, within the
  // storage's size.
  bool ReadStorage(std::span<const uint8_t> block) {
    const std::size_t unit = FirstWriteUnitLength(frame_.reader());
    std::size_t length = std::max<std::size_t>(2 * kBlockSize, kBlockSize + 2 * unit);
    for (const FoundJournal& found : journals_.Candidates())
      length = std::max<std::size_t>(length, found.journal.writeLength);
    length = std::min<std::size_t>(length, StorageLimit(HardwareOf(frame_.reader())));
    length = (length + unit - 1) / unit * unit;
    storage_.assign(length, 0xFF);
    std::copy(block.begin(), block.end(), storage_.begin());
    return ReadStorageWithRetries(frame_.channel(), frame_.reader(), kBlockSize,
                                  std::span(storage_).subspan(kBlockSize));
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
    if (!TrailerConfirms(own, trailer))
      trailer.fill(0xFF);
    return trailer;
  }

  void Take(const ConfigBlock& config, const TrailerBlock& trailer) {
    state_.deviceImage.config = config;
    state_.deviceImage.trailer = trailer;
    CheckedReader& checked = state_.checked.emplace();
    checked.identity = IdentityOf(frame_.reader());
    checked.hardware = HardwareOf(frame_.reader());
    checked.knownBy = ReaderKnownBy::kOwnUnsignedBlock;
    checked.config = config;
    checked.trailer = trailer;
  }

  ProcedureFrame& frame_;
  ToolState& state_;
  ReaderJournals journals_;
  std::vector<uint8_t> storage_;
};

}  // namespace

MessageId CheckUnsignedReader(ProcedureFrame& frame, std::span<const uint8_t> block) {
  return UnsignedReaderCheck(frame).Run(block);
}

}  // namespace kq
