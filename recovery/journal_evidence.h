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

// Whether the journal can be this reader's. Necessary evidence, never sufficient: a blank block
// fits every journal, so where the reader is plugged in, whose records hold the journal and
// whether its writer still runs decide beyond it (see procedures/interrupted_reader.h).
// - its controller and flash answered as the journal's reader did (same chip type, storage,
//   flash part, identification answer and size);
// - its configuration block is the journal's as the write leaves it: the signature blank, half
//   programmed or whole, the page counts old or new, every other byte the journal's; before the
//   journal records the block as written, with bits a cut program or erase may have left at 1
//   (so a block that names another reader fits only where its bits could be this one's on the
//   way); once it does, exactly;
// - once the block is written and the image is known (`image` not empty), every unit behind it
//   is erased or holds the image's bytes, one of them half-programmed at most (a write is cut
//   once). Before that, a cut erase may have left anything of the old code behind the block, and
//   storage written in place (sectors) holds the old code there: neither is compared.
JournalFit JournalFitsReader(const UpdateJournal& journal, const UnsignedReader& reader,
                             std::span<const uint8_t> image);

// Whether a reader whose storage is signed holds exactly what the journal's write puts down
// (`storedImage`: its configuration block, code and trailer as the check read them), its
// controller and flash answering as the journal's did: the journal's job is done.
bool IsJournalsReaderWhole(const UpdateJournal& journal, const ReaderHardware& hardware,
                           std::span<const uint8_t> storedImage);

}  // namespace kq
