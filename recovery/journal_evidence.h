#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/firmware_image.h"
#include "recovery/update_journal.h"

namespace kq {

// Whose journal is this: the evidence that a reader whose storage lacks the signature is the
// reader a journal was written for. The USB port alone says nothing (readers are moved, and a
// blank reader presents the controller's built-in identity), so the evidence is what the reader
// itself holds and answers.

// What a check saw of a reader whose storage lacks the signature.
struct UnsignedReader {
  ReaderHardware hardware;
  // The storage from address 0, as far as it was read: at least the configuration block.
  std::span<const uint8_t> storage;
  // The bytes one write command puts down: a page program on SPI flash, a sector otherwise.
  std::size_t writeUnit = 0;
  // Storage written in place (sectors): units not yet written hold the old firmware, not 0xFF.
  bool writtenInPlace = false;
};

// The reader's own configuration block as an interrupted write left it: the storage starts with
// the block, whole, without its signature (0xFF 0xFF), and its string descriptors are intact.
// The block is returned with its signature. Nothing when the storage holds no such block or the
// write may have been cut inside it (the units behind it not yet begun), so that no partly
// written block is ever taken for the reader's own.
std::optional<ConfigBlock> UnsignedOwnBlock(const UnsignedReader& reader);

struct JournalFit {
  bool fits = false;
  std::string reason;  // why it does not, for notes
};

// Whether the journal can be this reader's:
// - its controller and flash answered as the journal's reader did (same chip type, storage,
//   flash part, identification answer and size);
// - each unit of its storage that holds the configuration block is erased or holds exactly the
//   journal's block without its signature (the page counts aside, which the write changes), so
//   that a block of another reader never fits; and a journal that records its block as written
//   needs the block there;
// - with the journal's image known (`image` not empty), every unit behind the block is erased or
//   holds the image's bytes; on SPI flash one unit may be half-programmed (its bits only part of
//   the way from 1 to 0). Storage written in place is not compared behind the block.
// At most one unit behind the block may be half-written: a write is cut off once.
JournalFit JournalFitsReader(const UpdateJournal& journal, const UnsignedReader& reader,
                             std::span<const uint8_t> image);

// Whether a healthy reader (its storage signed) is the journal's reader, seen whole again: its
// controller and flash answer as the journal's did and its configuration block is the journal's,
// the page counts aside. Its journal has nothing left to do.
bool IsJournalsReaderWhole(const UpdateJournal& journal, const ReaderHardware& hardware,
                           const ConfigBlock& config);

}  // namespace kq
