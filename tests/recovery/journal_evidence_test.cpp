// Whose journal is this: a blank reader is matched to a journal only by what it holds and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image/config_identity.h"
#include "records_test_support.h"
#include "recovery/journal_evidence.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

using namespace test;

constexpr std::size_t kUnit = 256;
constexpr std::size_t kImageLength = 4096;

// The image a journal's update writes: its block with new page counts, code, a trailer.
std::vector<uint8_t> ImageOf(const UpdateJournal& journal) {
  std::vector<uint8_t> image(kImageLength);
  std::copy(journal.config.begin(), journal.config.end(), image.begin());
  image[10] = 0x00;
  image[11] = 0x0C;
  for (std::size_t i = kBlockSize; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 13 + 1);
  return image;
}

UpdateJournal Journal(const std::string& serial, JournalStage stage) {
  UpdateJournal journal = JournalOf(Reader(serial, "1-2"), 1);
  // The serial's descriptor carries the serial the test names (same length as the built-in).
  const std::size_t at = *SerialDescriptorOffset(journal.config) + 2;
  for (std::size_t i = 0; i < serial.size() && at + 2 * i < kDescriptorAreaEnd; ++i)
    journal.config[at + 2 * i] = static_cast<uint8_t>(serial[i]);
  journal.writeLength = kImageLength;
  journal.stage = stage;
  return journal;
}

// Storage as a cut write leaves it: the first `written` units of the write order down (the
// block's units unsigned first, then the rest), the others erased.
std::vector<uint8_t> CutAfter(const std::vector<uint8_t>& image, std::size_t written) {
  std::vector<uint8_t> storage(image.size(), 0xFF);
  for (std::size_t unit = 0; unit < written && unit * kUnit < image.size(); ++unit)
    std::copy_n(image.begin() + unit * kUnit, kUnit, storage.begin() + unit * kUnit);
  storage[0] = storage[1] = 0xFF;
  return storage;
}

UnsignedReader Sighting(const std::vector<uint8_t>& storage, bool inPlace = false) {
  return {SpiHardware(), storage, inPlace ? kBlockSize : kUnit, inPlace};
}

const std::string kSerial = "QUINTRELMP000000040";

struct EvidenceCase {
  const char* name;
  JournalStage stage;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>& image)> storage;
  bool fits;
  bool imageKnown = true;
};

TEST(JournalEvidence, AJournalFitsOnlyAStorageItsWriteCanHaveLeft) {
  const EvidenceCase cases[] = {
      {"erased before the first program", JournalStage::kPrepared,
       [](const auto& image) { return CutAfter(image, 0); }, true},
      {"erased, but the journal had its block written", JournalStage::kIdentity,
       [](const auto& image) { return CutAfter(image, 0); }, false},
      {"the block down, unsigned", JournalStage::kIdentity,
       [](const auto& image) { return CutAfter(image, 2); }, true},
      {"half the image down", JournalStage::kIdentity,
       [](const auto& image) { return CutAfter(image, 9); }, true},
      {"one unit half-programmed", JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         for (std::size_t i = 9 * kUnit; i < 10 * kUnit; ++i)
           storage[i] = image[i] | 0x0F;  // some bits not yet cleared
         return storage;
       },
       true},
      {"two units half-programmed", JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 12);
         for (std::size_t i : {5 * kUnit, 9 * kUnit})
           storage[i] = image[i] | 0xF0;
         return storage;
       },
       false},
      {"other firmware behind the block", JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         storage[6 * kUnit] = static_cast<uint8_t>(~image[6 * kUnit]);
         return storage;
       },
       false},
      {"another reader's block whose serial differs by a bit", JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         const std::size_t last =
             *SerialDescriptorOffset(*reinterpret_cast<const ConfigBlock*>(image.data())) + 2 +
             2 * (kSerial.size() - 1);
         storage[last] = '1';  // "...41": '0' with a bit still set, or another reader
         return storage;
       },
       false},
      {"code behind an erased block before the block is written: an erase cut part of the way "
       "leaves the old code so",
       JournalStage::kPrepared,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         std::fill_n(storage.begin(), 2 * kUnit, 0xFF);
         return storage;
       },
       true},
      // A NOR flash that loses power in the middle of an operation leaves bits at 1 that the
      // program was clearing, or that the erase had raised: such a block is still the journal's.
      {"the block half programmed before it is recorded as written", JournalStage::kPrepared,
       [](const auto& image) {
         auto storage = CutAfter(image, 2);
         for (std::size_t i = 2; i < kBlockSize; i += 7)
           storage[i] |= 0x21;
         return storage;
       },
       true},
      {"the old block half erased (its signature left as it was)", JournalStage::kPrepared,
       [](const auto& image) {
         std::vector<uint8_t> storage(image.size(), 0xFF);
         std::copy_n(image.begin(), kBlockSize, storage.begin());
         storage[0] = 0x1D;
         storage[1] = 0xE6;
         storage[11] = 0x66;  // the old page counts
         for (std::size_t i = 16; i < kBlockSize; i += 5)
           storage[i] |= 0x90;
         return storage;
       },
       true},
      {"the signature half programmed, everything else written", JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 16);
         storage[0] = 0x1D | 0x40;
         storage[1] = 0xE6 | 0x11;
         return storage;
       },
       true},
      {"a block byte still erased once the journal records the block as written",
       JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         const auto written = std::find_if(storage.begin() + 16, storage.begin() + kBlockSize,
                                           [](uint8_t b) { return b != 0xFF; });
         *written = 0xFF;
         return storage;
       },
       false},
      {"another reader's block: a bit at 0 where the journal's is 1", JournalStage::kPrepared,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         const std::size_t last =
             *SerialDescriptorOffset(*reinterpret_cast<const ConfigBlock*>(image.data())) + 2 +
             2 * (kSerial.size() - 1);
         storage[last] = '0' & ~0x10;  // no cut clears a bit the write leaves at 1
         return storage;
       },
       false},
      {"an earlier version's order: code first, block last", JournalStage::kUnknown,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         std::fill_n(storage.begin(), 2 * kUnit, 0xFF);
         return storage;
       },
       true},
      {"a restore's file is not kept: only the block is compared", JournalStage::kIdentity,
       [](const auto& image) {
         auto storage = CutAfter(image, 9);
         storage[6 * kUnit] = static_cast<uint8_t>(~image[6 * kUnit]);
         return storage;
       },
       true, /*imageKnown=*/false},
  };
  for (const EvidenceCase& c : cases) {
    const UpdateJournal journal = Journal(kSerial, c.stage);
    const std::vector<uint8_t> image = ImageOf(journal);
    const std::vector<uint8_t> storage = c.storage(image);
    const JournalFit fit = JournalFitsReader(
        journal, Sighting(storage),
        c.imageKnown ? std::span<const uint8_t>(image) : std::span<const uint8_t>());
    EXPECT_EQ(fit.fits, c.fits) << c.name << ": " << fit.reason;
  }
}

TEST(JournalEvidence, AReaderThatAnswersDifferentlyIsNeverTheJournals) {
  const UpdateJournal journal = Journal(kSerial, JournalStage::kPrepared);
  const std::vector<uint8_t> image = ImageOf(journal);
  const std::vector<uint8_t> erased = CutAfter(image, 0);
  for (const auto& change : std::vector<std::function<void(ReaderHardware&)>>{
           [](ReaderHardware& h) { h.flashRow = 62; },
           [](ReaderHardware& h) { h.flashAnswer = "9f:ef401700"; },
           [](ReaderHardware& h) { h.storageBytes = 2 * 1048576; },
           [](ReaderHardware& h) { h.chipType = 2; }}) {
    UnsignedReader reader = Sighting(erased);
    change(reader.hardware);
    EXPECT_FALSE(JournalFitsReader(journal, reader, image).fits);
  }
}

// Sector storage is written in place: its first sector is written (unsigned) before anything
// else changes, and what lies behind it is the old firmware or the new.
TEST(JournalEvidence, SectorStorageIsKnownByItsFirstSector) {
  const UpdateJournal journal = Journal(kSerial, JournalStage::kIdentity);
  const std::vector<uint8_t> image = ImageOf(journal);
  std::vector<uint8_t> storage(image.size(), 0x5A);  // the old firmware
  std::copy_n(image.begin(), kBlockSize, storage.begin());
  storage[0] = storage[1] = 0xFF;
  UnsignedReader reader = Sighting(storage, /*inPlace=*/true);
  reader.hardware = {2, "sectors", kNoFlashId, "", 0};
  UpdateJournal sectors = journal;
  sectors.hardware = reader.hardware;
  EXPECT_TRUE(JournalFitsReader(sectors, reader, image).fits);
  storage[200] ^= 0x01;
  EXPECT_FALSE(JournalFitsReader(sectors, reader, image).fits);
}

TEST(JournalEvidence, TheOwnBlockIsTakenOnlyWhenTheWriteWentOnBehindIt) {
  const UpdateJournal journal = Journal(kSerial, JournalStage::kIdentity);
  const std::vector<uint8_t> image = ImageOf(journal);
  const auto own = UnsignedOwnBlock(Sighting(CutAfter(image, 3)));
  ASSERT_TRUE(own);
  EXPECT_TRUE(HasConfigSignature(*own));
  EXPECT_EQ(SerialNumberOf(*own), std::u16string(kSerial.begin(), kSerial.end()));
  EXPECT_FALSE(UnsignedOwnBlock(Sighting(CutAfter(image, 2)))) << "the block may be cut short";
  EXPECT_FALSE(UnsignedOwnBlock(Sighting(CutAfter(image, 0))));
  std::vector<uint8_t> garbage(image.size(), 0x00);
  garbage[0] = garbage[1] = 0xFF;
  EXPECT_FALSE(UnsignedOwnBlock(Sighting(garbage))) << "no descriptors, no reader";
}

// A reader is seen whole when it holds exactly what its journal's write puts down: the same block
// with old firmware (an update cut before its erase), or damaged code behind an intact block (an
// erase cut part of the way), leave the journal something to finish.
TEST(JournalEvidence, AReaderIsWholeOnlyWithTheWholeImageOfItsJournal) {
  UpdateJournal journal = Journal(kSerial, JournalStage::kIdentity);
  const std::vector<uint8_t> image = ImageOf(journal);
  journal.imageSha256 = Sha256Hex(image);
  EXPECT_TRUE(IsJournalsReaderWhole(journal, SpiHardware(), image));
  std::vector<uint8_t> damaged = image;
  damaged[3000] ^= 0x40;
  EXPECT_FALSE(IsJournalsReaderWhole(journal, SpiHardware(), damaged));
  EXPECT_FALSE(IsJournalsReaderWhole(journal, SpiHardware(62), image));
  EXPECT_FALSE(IsJournalsReaderWhole(journal, SpiHardware(), std::span(image).first(2048)));
}

}  // namespace
}  // namespace kq
