#include "recovery/journal_evidence.h"

#include <algorithm>

#include "image/config_identity.h"
#include "image/default_config_block.h"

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

// What the write puts at a byte of the configuration block, if that is known: 0xFF for the
// signature (the block goes down unsigned first), the journal's block elsewhere, and for the page
// counts the image's, or anything when the image is not known.
std::optional<uint8_t> ExpectedBlockByte(const UpdateJournal& journal,
                                         std::span<const uint8_t> image, std::size_t at) {
  if (at < kSignatureEnd)
    return uint8_t{0xFF};
  if (IsPageCount(at))
    return image.size() > at ? std::optional<uint8_t>(image[at]) : std::nullopt;
  return journal.config[at];
}

// Classifies one unit of the storage against what the write puts there (`expected` gives the
// byte, or nothing for a byte that may hold anything).
template <typename Expected>
UnitState Classify(std::span<const uint8_t> unit, std::size_t start, Expected expected,
                   bool mayBeHalfWritten) {
  if (std::all_of(unit.begin(), unit.end(), [](uint8_t b) { return b == 0xFF; }))
    return UnitState::kErased;
  bool equal = true;
  bool bitsOnTheWay = true;  // every bit the write clears is clear or still 1, none other clear
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const std::optional<uint8_t> want = expected(start + i);
    if (!want)
      continue;
    equal = equal && unit[i] == *want;
    bitsOnTheWay = bitsOnTheWay && (*want & ~unit[i] & 0xFF) == 0;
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
  const bool halfWrittenPossible = !reader.writtenInPlace;

  // The configuration block's units.
  const std::size_t identityEnd = std::min(IdentityEnd(unitSize), reader.storage.size());
  bool blockWritten = false;
  bool blockErased = true;
  for (std::size_t start = 0; start < identityEnd; start += unitSize) {
    const auto unit = reader.storage.subspan(start, std::min(unitSize, identityEnd - start));
    // No half-written block is taken for the journal's: bits on their way from 1 to 0 could as
    // well be another reader's serial number.
    const UnitState state = Classify(
        unit, start,
        [&](std::size_t at) -> std::optional<uint8_t> {
          if (at >= kBlockSize)
            return image.size() > at ? std::optional<uint8_t>(image[at]) : std::nullopt;
          return ExpectedBlockByte(journal, image, at);
        },
        false);
    if (state == UnitState::kOther)
      return {false, "the storage holds another configuration block"};
    blockWritten = blockWritten || state != UnitState::kErased;
    blockErased = blockErased && state == UnitState::kErased;
  }
  if (journal.stage == JournalStage::kIdentity && blockErased)
    return {false, "its reader had its configuration block written already"};
  // Storage written in place has its first unit written before anything else changes.
  if (reader.writtenInPlace && !blockWritten)
    return {false, "the storage does not hold its reader's configuration block"};

  // The units behind the block.
  bool behindWritten = false;
  int halfWritten = 0;
  if (!image.empty() && !reader.writtenInPlace) {
    const std::size_t end = std::min<std::size_t>(reader.storage.size(), journal.writeLength);
    for (std::size_t start = identityEnd; start < end; start += unitSize) {
      const auto unit = reader.storage.subspan(start, std::min(unitSize, end - start));
      const UnitState state = Classify(
          unit, start,
          [&](std::size_t at) -> std::optional<uint8_t> {
            return at < image.size() ? std::optional<uint8_t>(image[at]) : std::nullopt;
          },
          halfWrittenPossible);
      if (state == UnitState::kOther)
        return {false, "the storage holds other firmware"};
      halfWritten += state == UnitState::kHalfWritten ? 1 : 0;
      behindWritten = behindWritten || state != UnitState::kErased;
    }
  }
  if (halfWritten > 1)
    return {false, "more of the storage is half-written than one cut leaves"};
  // This tool writes the block before anything behind it; only the earlier version did not.
  if (behindWritten && blockErased && journal.stage != JournalStage::kUnknown)
    return {false, "the storage was written in an order this journal's write never takes"};
  return {true, {}};
}

bool IsJournalsReaderWhole(const UpdateJournal& journal, const ReaderHardware& hardware,
                           const ConfigBlock& config) {
  if (!SameHardware(journal.hardware, hardware))
    return false;
  for (std::size_t at = 0; at < kBlockSize; ++at) {
    if (!IsPageCount(at) && config[at] != journal.config[at])
      return false;
  }
  return true;
}

}  // namespace kq
