#include "recovery/journal_evidence.h"

#include <algorithm>

#include "image/config_identity.h"
#include "image/default_config_block.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

constexpr std::size_t kSignatureEnd = 2;
// The page counts (bytes 10 to 13): the write puts its image's counts there.
constexpr std::size_t kPageCountsStart = 10;
constexpr std::size_t kPageCountsEnd = 14;

enum class UnitState { kErased, kWritten, kHalfWritten, kOther };

bool IsPageCount(std::size_t at) {
  return at >= kPageCountsStart && at < kPageCountsEnd;
}

// Where the units that hold the configuration block end.
std::size_t IdentityEnd(std::size_t unit) {
  return (kBlockSize + unit - 1) / unit * unit;
}

// Whether a byte of the storage can be what the write left where it puts `expected`: that byte,
// or, where a cut inside an operation may have left them (a page program stopped part of the way,
// an erase stopped part of the way), with some of its bits still, or again, at 1. A NOR flash
// only ever moves a bit from 1 to 0 by programming, and back by erasing.
bool MayHold(uint8_t stored, uint8_t expected, bool bitsLeftByACut) {
  return bitsLeftByACut ? (stored & expected) == expected : stored == expected;
}

// Whether the storage's configuration block can be the journal's as its write leaves it: the
// signature blank, half programmed or whole (the block goes down unsigned, its signature last);
// the page counts the old ones or the image's (anything, when the image is not known); every
// other byte the journal's. Before the block is recorded as written, a cut erase or program may
// have left bits at 1 anywhere in it; once it is, it is exact but for its signature.
bool BlockMayBeTheJournals(const UpdateJournal& journal, std::span<const uint8_t> image,
                           std::span<const uint8_t> block) {
  const bool loose = journal.stage != JournalStage::kIdentity;
  const ConfigBlock& signature = DefaultConfigBlock();
  for (std::size_t at = 0; at < block.size() && at < kBlockSize; ++at) {
    const uint8_t stored = block[at];
    bool fits = false;
    if (at < kSignatureEnd) {
      fits = MayHold(stored, signature[at], true);
    } else if (IsPageCount(at)) {
      const bool imageKnown = image.size() > at;
      fits = !imageKnown || MayHold(stored, image[at], loose) ||
             (loose && MayHold(stored, journal.config[at], true));
    } else {
      fits = MayHold(stored, journal.config[at], loose);
    }
    if (!fits)
      return false;
  }
  return true;
}

// Classifies one unit of the storage behind the configuration block against the image.
UnitState Classify(std::span<const uint8_t> unit, std::size_t start, std::span<const uint8_t> image,
                   bool mayBeHalfWritten) {
  if (std::all_of(unit.begin(), unit.end(), [](uint8_t b) { return b == 0xFF; }))
    return UnitState::kErased;
  bool equal = true;
  bool bitsOnTheWay = true;  // every bit the write clears is clear or still 1, none other clear
  for (std::size_t i = 0; i < unit.size() && start + i < image.size(); ++i) {
    const uint8_t want = image[start + i];
    equal = equal && unit[i] == want;
    bitsOnTheWay = bitsOnTheWay && MayHold(unit[i], want, true);
  }
  if (equal)
    return UnitState::kWritten;
  return mayBeHalfWritten && bitsOnTheWay ? UnitState::kHalfWritten : UnitState::kOther;
}

bool SameHardware(const ReaderHardware& journal, const ReaderHardware& reader) {
  // A journal of an earlier version kept no hardware: the storage alone decides.
  return !journal.Known() || journal == reader;
}

}  // namespace

std::optional<ConfigBlock> UnsignedOwnBlock(const UnsignedReader& reader) {
  if (reader.storage.size() < kBlockSize || reader.writeUnit == 0)
    return std::nullopt;
  ConfigBlock block;
  std::copy_n(reader.storage.begin(), kBlockSize, block.begin());
  if (block[0] != 0xFF || block[1] != 0xFF)
    return std::nullopt;
  // SPI flash is programmed unit by unit: only a write that went on behind the block proves the
  // block whole. Storage written in place takes the block in one command.
  if (!reader.writtenInPlace) {
    const std::size_t behind = IdentityEnd(reader.writeUnit);
    if (reader.storage.size() < behind + reader.writeUnit)
      return std::nullopt;
    const auto next = reader.storage.subspan(behind, reader.writeUnit);
    if (std::all_of(next.begin(), next.end(), [](uint8_t b) { return b == 0xFF; }))
      return std::nullopt;
  }
  const ConfigBlock& signature = DefaultConfigBlock();
  block[0] = signature[0];
  block[1] = signature[1];
  if (!SerialNumberOf(block))
    return std::nullopt;
  return block;
}

JournalFit JournalFitsReader(const UpdateJournal& journal, const UnsignedReader& reader,
                             std::span<const uint8_t> image) {
  if (!SameHardware(journal.hardware, reader.hardware))
    return {false, "its reader's controller or flash answered differently"};
  const std::size_t unitSize = reader.writeUnit;
  if (unitSize == 0 || reader.storage.size() < kBlockSize)
    return {false, "too little of the storage was read"};

  const auto block = reader.storage.first(kBlockSize);
  if (!BlockMayBeTheJournals(journal, image, block))
    return {false, "the storage holds another configuration block"};
  const bool blockErased =
      std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; });
  if (journal.stage == JournalStage::kIdentity && blockErased)
    return {false, "its reader had its configuration block written already"};
  // Storage written in place has its first unit written before anything else changes.
  if (reader.writtenInPlace && blockErased)
    return {false, "the storage does not hold its reader's configuration block"};

  // Behind the block, once it is written: only the image's program, cut at most once. Before
  // that, an erase cut part of the way may have left anything of the old code there.
  if (image.empty() || reader.writtenInPlace || journal.stage != JournalStage::kIdentity)
    return {true, {}};
  const std::size_t identityEnd = std::min(IdentityEnd(unitSize), reader.storage.size());
  const std::size_t end = std::min<std::size_t>(reader.storage.size(), journal.writeLength);
  int halfWritten = 0;
  for (std::size_t start = identityEnd; start < end; start += unitSize) {
    const auto unit = reader.storage.subspan(start, std::min(unitSize, end - start));
    const UnitState state = Classify(unit, start, image, /*mayBeHalfWritten=*/true);
    if (state == UnitState::kOther)
      return {false, "the storage holds other firmware"};
    halfWritten += state == UnitState::kHalfWritten ? 1 : 0;
  }
  if (halfWritten > 1)
    return {false, "more of the storage is half-written than one cut leaves"};
  return {true, {}};
}

bool IsJournalsReaderWhole(const UpdateJournal& journal, const ReaderHardware& hardware,
                           std::span<const uint8_t> storedImage) {
  return SameHardware(journal.hardware, hardware) && !journal.imageSha256.empty() &&
         storedImage.size() == journal.writeLength && Sha256Hex(storedImage) == journal.imageSha256;
}

}  // namespace kq
