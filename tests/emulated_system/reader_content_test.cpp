#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device/flash_part.h"
#include "emulator/reader_storage_content.h"
#include "emulator/storage_image.h"
#include "image/config_checksum.h"
#include "image/default_config_block.h"
#include "image/parse_image.h"
#include "image/version_record.h"
#include "image/version_text.h"
#include "res/carried_firmware.h"
#include "system_test_support.h"

namespace kq::test {
namespace {

struct Versions {
  std::string fw1;
  std::string fw2;
};

Versions VersionsOf(FirmwareImage& image) {
  return {ExtractVersionText(image, kSectionFw1), ExtractVersionText(image, kSectionFw2)};
}

Versions CarriedVersions() {
  FirmwareImage carried;
  InitFirmwareImage(carried);
  EXPECT_TRUE(ParseImage(carried, CarriedFirmwareImage()));
  return VersionsOf(carried);
}

// The serial number as the fourth string descriptor of the chain at offset 16 says it.
std::u16string SerialOf(const ConfigBlock& config) {
  std::size_t at = 16;
  for (int descriptor = 0; descriptor < 3; ++descriptor)
    at += config[at];
  std::u16string serial;
  for (std::size_t k = at + 2; k < at + config[at]; k += 2)
    serial.push_back(static_cast<char16_t>(config[k] | config[k + 1] << 8));
  return serial;
}

// What the reader's storage holds, read back as the device check would see it.
FirmwareImage StoredImage(const ReaderController& reader) {
  const std::vector<uint8_t> storage = ReadWholeStorage(reader);
  FirmwareImage image;
  InitFirmwareImage(image);
  EXPECT_TRUE(ParseImage(image, storage));
  return image;
}

struct ContentCase {
  const char* name;
  uint8_t chipType;
  FirmwareChoice firmware;
  std::string fw2Version;  // empty: the carried image's own
};

class ReaderContent : public testing::TestWithParam<ContentCase> {};

TEST_P(ReaderContent, HoldsWhatAnUpdateWouldHaveWritten) {
  const ContentCase& c = GetParam();
  EmulatedReaderSetup reader = ReaderOf(c.chipType);
  reader.firmware = c.firmware;
  reader.serial = "QUINTRELMP000000042";
  auto system = MakeSystem({{reader}, 0});
  ASSERT_TRUE(system);

  FirmwareImage stored = StoredImage(system->reader(0));
  const Versions carriedVersions = CarriedVersions();
  const Versions versions = VersionsOf(stored);
  EXPECT_EQ(versions.fw1, carriedVersions.fw1);
  EXPECT_EQ(versions.fw2, c.fw2Version.empty() ? carriedVersions.fw2 : c.fw2Version);

  // The reader's own identity, the carried page counts, and a trailer as the update makes it.
  EXPECT_EQ(SerialOf(stored.config), u"QUINTRELMP000000042");
  EXPECT_TRUE(HasConfigSignature(stored.config));
  EXPECT_TRUE(std::equal(stored.config.begin() + 10, stored.config.begin() + 14,
                         std::vector<uint8_t>{0x00, 0x66, 0x00, 0x9E}.begin()));
  const uint16_t checksum = ConfigChecksum(stored.config);
  EXPECT_EQ(stored.trailer[2], checksum >> 8);
  EXPECT_EQ(stored.trailer[3], checksum & 0xFF);
  const auto fw1Record = PackVersionRecord(versions.fw1);
  const auto fw2Record = PackVersionRecord(versions.fw2);
  EXPECT_TRUE(std::equal(fw1Record.begin(), fw1Record.end(), stored.trailer.begin() + 6));
  EXPECT_TRUE(
      std::equal(fw2Record.begin(), fw2Record.end(),
                 stored.trailer.begin() + 6 + static_cast<std::ptrdiff_t>(fw1Record.size())));

  // The sections are the carried ones (made old where asked), and nothing follows the trailer.
  const auto carried = CarriedFirmwareImage();
  const std::vector<uint8_t> sections = c.fw2Version.empty()
                                            ? std::vector<uint8_t>(carried.begin(), carried.end())
                                            : *OldCarriedImage();
  const std::vector<uint8_t> storage = ReadWholeStorage(system->reader(0));
  ASSERT_GE(storage.size(), 67584u);
  EXPECT_TRUE(std::equal(sections.begin() + 512, sections.end(), storage.begin() + 512));
  EXPECT_TRUE(
      std::all_of(storage.begin() + 67584, storage.end(), [](uint8_t b) { return b == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, ReaderContent,
    testing::Values(ContentCase{"OldFlash", 1, FirmwareChoice::Old(), "201712070001"},
                    ContentCase{"CurrentFlash", 1, FirmwareChoice::Current(), ""},
                    ContentCase{"OldSectorStorage", 2, FirmwareChoice::Old(), "201712070001"}),
    [](const testing::TestParamInfo<ContentCase>& info) { return info.param.name; });

TEST(ReaderContent, OldDiffersFromTheCarriedImageOnlyInTheFw2VersionFields) {
  const auto carried = CarriedFirmwareImage();
  const auto old = OldCarriedImage();
  ASSERT_TRUE(old);
  ASSERT_EQ(old->size(), carried.size());
  std::vector<std::size_t> changed;
  for (std::size_t at = 0; at < carried.size(); ++at) {
    if (carried[at] != (*old)[at])
      changed.push_back(at);
  }
  ASSERT_FALSE(changed.empty());
  EXPECT_LE(changed.back() - changed.front(), 12u);  // "20171207_0001" is 13 characters
  EXPECT_GE(changed.front(), 512u + 26112u);         // inside FW2
}

TEST(ReaderContent, BlankStorageIsErased) {
  EmulatedReaderSetup reader;
  reader.firmware = FirmwareChoice::Blank();
  auto system = MakeSystem({{reader}, 0});
  ASSERT_TRUE(system);
  const auto storage = ReadWholeStorage(system->reader(0));
  EXPECT_EQ(storage.size(), kDefaultEmulatedStorageBytes);
  EXPECT_TRUE(std::all_of(storage.begin(), storage.end(), [](uint8_t b) { return b == 0xFF; }));
}

// A flash is as large as its part: its row's size up to the 16 MiB that three address bytes
// reach, or 1 MiB where the row does not know; flash.sizeBytes overrides the row.
TEST(ReaderContent, StorageTakesTheSizeOfItsFlashRow) {
  struct Case {
    const char* name;
    uint8_t chipType;
    uint32_t row;
    std::optional<uint32_t> sizeBytes;
    uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"64 KiB part", 1, 10, std::nullopt, 64 * 1024},
      {"512 KiB part", 1, 63, std::nullopt, 512 * 1024},
      {"part of unknown size", 1, 61, std::nullopt, kDefaultEmulatedStorageBytes},
      {"64 MiB part", 1, 9, std::nullopt, 16 * 1024 * 1024},
      {"sizeBytes given", 1, 9, 128 * 1024, 128 * 1024},
      {"sector storage", 2, 10, std::nullopt, kDefaultEmulatedStorageBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatedReaderSetup reader = ReaderOf(c.chipType);
    reader.flashRow = c.row;
    reader.sizeBytes = c.sizeBytes;
    reader.firmware = FirmwareChoice::Blank();
    auto system = MakeSystem({{reader}, 0});
    ASSERT_TRUE(system);
    EXPECT_EQ(ReadWholeStorage(system->reader(0)).size(), c.expected);
  }
}

TEST(ReaderContent, ImageFileGivesItsSectionsWithTheReadersOwnIdentity) {
  TemporaryDirectory directory;
  // A dump of another reader: its configuration block says another serial.
  std::vector<uint8_t> dump(CarriedFirmwareImage().begin(), CarriedFirmwareImage().end());
  dump[118 + 2] = 'X';
  dump.insert(dump.end(), 512, 0x5A);
  WriteFile(directory.File("dump.bin"), dump);

  EmulatedReaderSetup reader;
  reader.firmware = FirmwareChoice::ImageFile(directory.File("dump.bin"));
  auto system = MakeSystem({{reader}, 0});
  ASSERT_TRUE(system);
  FirmwareImage stored = StoredImage(system->reader(0));
  EXPECT_EQ(SerialOf(stored.config), u"QUINTRELMP000000001");
  EXPECT_EQ(VersionsOf(stored).fw2, CarriedVersions().fw2);
  EXPECT_NE(stored.trailer[0], 0x5A);
}

TEST(ReaderContent, SerialNumberMustFitTheDescriptorArea) {
  EXPECT_EQ(MaxSerialLength(), 64u);
  const auto longest = ConfigBlockWithSerial(std::u16string(64, u'7'));
  ASSERT_TRUE(longest);
  EXPECT_EQ((*longest)[118], 130);  // the chain ends right at offset 248
  EXPECT_EQ((*longest)[247], 0);
  EXPECT_FALSE(ConfigBlockWithSerial(std::u16string(65, u'7')));

  // A shorter serial leaves the rest of the area zero, as in the defaults.
  const auto shorter = ConfigBlockWithSerial(u"A1");
  ASSERT_TRUE(shorter);
  EXPECT_EQ((*shorter)[118], 6);
  EXPECT_TRUE(std::all_of(shorter->begin() + 124, shorter->begin() + 248,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(shorter->begin(), shorter->begin() + 118, DefaultConfigBlock().begin()));
  EXPECT_TRUE(
      std::equal(shorter->begin() + 248, shorter->end(), DefaultConfigBlock().begin() + 248));
}

struct RefusedCase {
  const char* name;
  EmulatedReaderSetup reader;
  std::string error;  // after "readers[0]."
};

EmulatedReaderSetup With(void (*change)(EmulatedReaderSetup&)) {
  EmulatedReaderSetup reader;
  change(reader);
  return reader;
}

class RefusedReader : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedReader, NamesTheSettingAtFault) {
  const auto result = EmulatedSystem::Create({{GetParam().reader}, 0});
  EXPECT_FALSE(result.system);
  EXPECT_EQ(result.error, "readers[0]." + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, RefusedReader,
    testing::Values(
        RefusedCase{"FirmwareLargerThanTheFlash",
                    With([](EmulatedReaderSetup& r) { r.sizeBytes = 65536; }),
                    "flash.sizeBytes: the firmware needs 67584 bytes, more than the 65536 of the "
                    "storage"},
        RefusedCase{"FirmwareLargerThanTheFlashOfItsRow",
                    With([](EmulatedReaderSetup& r) { r.flashRow = 10; }),
                    "flash.row: the firmware needs 67584 bytes, more than the 65536 of the flash "
                    "of row 10"},
        RefusedCase{"SerialTooLong",
                    With([](EmulatedReaderSetup& r) { r.serial = std::string(65, 'S'); }),
                    "serial: must be at most 64 characters"},
        RefusedCase{
            "RowBeyondTheTable", With([](EmulatedReaderSetup& r) { r.flashRow = kFlashPartCount; }),
            "flash.row: must be an integer from 0 to " + std::to_string(kFlashPartCount - 1)},
        RefusedCase{"MissingImageFile", With([](EmulatedReaderSetup& r) {
                      r.firmware = FirmwareChoice::ImageFile("/nonexistent/kq/fw.bin");
                    }),
                    "firmware: /nonexistent/kq/fw.bin: cannot read the file (No such file or "
                    "directory)"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(ReaderContent, TruncatedImageFileIsRefused) {
  TemporaryDirectory directory;
  const auto carried = CarriedFirmwareImage();
  WriteFile(directory.File("cut.bin"),
            std::vector<uint8_t>(carried.begin(), carried.begin() + 4096));
  EmulatedReaderSetup reader;
  reader.firmware = FirmwareChoice::ImageFile(directory.File("cut.bin"));
  const auto result = EmulatedSystem::Create({{reader}, 0});
  EXPECT_FALSE(result.system);
  EXPECT_EQ(result.error, "readers[0].firmware: " + directory.File("cut.bin") +
                              ": not a firmware image: it must hold a 512-byte configuration "
                              "block and the sections that block declares");
}

}  // namespace
}  // namespace kq::test
