#include <gtest/gtest.h>

#include <string>

#include "image/config_identity.h"
#include "image/default_config_block.h"
#include "recovery/checked_record.h"
#include "recovery/record_text.h"
#include "recovery/sha256.h"
#include "recovery/update_journal.h"

namespace kq {
namespace {

UpdateJournal SampleJournal() {
  UpdateJournal journal;
  journal.id = "1f2e3d4c";
  journal.stage = JournalStage::kIdentity;
  journal.hardware = {1, "spi", 61, "9f:ef401800", 1048576};
  journal.imageSha256 = std::string(64, 'a');
  journal.created = "2026-12-17T04:48:47Z";
  journal.reader.usbInstanceId = "pci0000:00/0000:00:14.0/usb1/1-2";
  journal.reader.usbLocation = "1-2";
  journal.reader.vendorId = 0xE61D;
  journal.reader.productId = 0x4806;
  // A serial number may hold anything a descriptor can: spaces, '%', line breaks, non-ASCII.
  journal.reader.serial = "QUINTREL 42%\nÄ";
  journal.reader.diskPath = "/dev/sg1";
  // A reader's own block (signed, its descriptors whole) with settings of every value.
  journal.config = DefaultConfigBlock();
  for (std::size_t i = 0; i < journal.config.size(); ++i) {
    if (i >= kDescriptorAreaEnd)
      journal.config[i] = static_cast<uint8_t>(i * 7);
    journal.trailer[i] = static_cast<uint8_t>(255 - i);
  }
  journal.writeLength = 67584;
  journal.imageFw1Version = "201805010001";
  journal.imageFw2Version = "201805010001";
  journal.deviceFw1Version = "201805010001";
  journal.deviceFw2Version = "201712070001";
  return journal;
}

TEST(JournalFormat, ReadsBackWhatItWrote) {
  const UpdateJournal journal = SampleJournal();
  const std::string text = FormatJournal(journal);
  const ParsedJournal parsed = ParseJournal(text);
  ASSERT_TRUE(parsed.journal) << parsed.problem;
  EXPECT_EQ(*parsed.journal, journal);
  // One field a line: no value may carry a line of its own.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

// Anything but a whole, unchanged journal is refused, never applied in part.
TEST(JournalFormat, RefusesDamagedAndForeignText) {
  const std::string text = FormatJournal(SampleJournal());
  std::string flipped = text;
  flipped[text.find("config ") + 20] ^= 0x01;
  std::string swappedKind = text;
  swappedKind.replace(swappedKind.find("kind update"), 11, "kind delete");

  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"truncated in a field", text.substr(0, text.size() / 2)},
      {"without its check line", text.substr(0, text.rfind("check "))},
      {"one bit flipped", flipped},
      {"another tool's file", "[Journal]\nversion=1\n"},
      {"a newer format", "kq4806-fwupdate update journal 3\n" + text.substr(text.find('\n') + 1)},
      {"an unknown kind", swappedKind},
  };
  for (const Case& c : cases) {
    const ParsedJournal parsed = ParseJournal(c.text);
    EXPECT_FALSE(parsed.journal) << c.name;
    EXPECT_FALSE(parsed.problem.empty()) << c.name;
  }
}

TEST(JournalFormat, RefusesAFieldGivenTwiceOrMissingEvenWithAMatchingCheck) {
  std::string body = FormatJournal(SampleJournal());
  body = body.substr(0, body.rfind("check "));
  const auto withCheck = [](std::string text) {
    char check[16];
    std::snprintf(check, sizeof check, "%08x", static_cast<unsigned>(Crc32(text)));
    return text + "check " + check + "\n";
  };
  EXPECT_TRUE(ParseJournal(withCheck(body)).journal);
  EXPECT_FALSE(ParseJournal(withCheck(body + "serial other\n")).journal);
  std::string missing = body;
  missing.erase(missing.find("trailer "),
                missing.find('\n', missing.find("trailer ")) + 1 - missing.find("trailer "));
  EXPECT_FALSE(ParseJournal(withCheck(missing)).journal);
}

// An update an earlier version left unfinished can still be finished: its journal (without id,
// stage, hardware and image checksum) is read, with what it lacks unknown.
TEST(JournalFormat, ReadsTheEarlierFormat) {
  const UpdateJournal sample = SampleJournal();
  std::string text = "kq4806-fwupdate update journal 1\n";
  const std::string current = FormatJournal(sample);
  for (const char* key : {"kind", "created", "usb-instance", "usb-location", "vendor-id",
                          "product-id", "serial", "disk", "write-length", "image-fw1", "image-fw2",
                          "reader-fw1", "reader-fw2", "config", "trailer"}) {
    const auto at = current.find(std::string("\n") + key + " ") + 1;
    text += current.substr(at, current.find('\n', at) + 1 - at);
  }
  const ParsedJournal parsed = ParseJournal(SealRecord(text));
  ASSERT_TRUE(parsed.journal) << parsed.problem;
  EXPECT_EQ(parsed.journal->stage, JournalStage::kUnknown);
  EXPECT_TRUE(parsed.journal->id.empty());
  EXPECT_FALSE(parsed.journal->hardware.Known());
  EXPECT_EQ(parsed.journal->config, sample.config);
  EXPECT_EQ(parsed.journal->reader, sample.reader);
}

// A journal whose block names no reader (unsigned, its descriptors broken) or whose length no
// image has would leave the reader as blank as it is: refused like a damaged one.
TEST(JournalFormat, RefusesBlocksAndLengthsNoReaderHas) {
  UpdateJournal unsignedBlock = SampleJournal();
  unsignedBlock.config[0] = 0xFF;
  UpdateJournal brokenChain = SampleJournal();
  brokenChain.config[kDescriptorAreaStart] = 0;
  UpdateJournal tooLong = SampleJournal();
  tooLong.writeLength = 32 * 1024 * 1024;
  for (const UpdateJournal& journal : {unsignedBlock, brokenChain, tooLong}) {
    const ParsedJournal parsed = ParseJournal(FormatJournal(journal));
    EXPECT_FALSE(parsed.journal);
    EXPECT_FALSE(parsed.problem.empty());
  }
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(std::span(reinterpret_cast<const uint8_t*>(abc.data()), abc.size())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Fed in pieces that straddle the 64-byte blocks, a million 'a's.
  Sha256 hash;
  const std::vector<uint8_t> piece(1000, 'a');
  for (int i = 0; i < 1000; ++i)
    hash.Add(piece);
  EXPECT_EQ(HexOf(hash.Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(RecordText, EscapesAndHexRoundTrip) {
  const std::string value = std::string("a b%c\n\r\x01\x7f\xc3\xa4", 11);
  const std::string escaped = EscapeValue(value);
  EXPECT_EQ(escaped.find_first_of(" \n\r"), std::string::npos);
  EXPECT_EQ(UnescapeValue(escaped), value);
  EXPECT_FALSE(UnescapeValue("%4"));
  EXPECT_FALSE(UnescapeValue("%zz"));
  EXPECT_EQ(ToHex(std::vector<uint8_t>{0x00, 0xAB, 0xFF}), "00abff");
  EXPECT_EQ(FromHex("00ABff"), (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
  EXPECT_FALSE(FromHex("abc"));
  EXPECT_FALSE(FromHex("zz"));
  // The check value of the zip format for "123456789".
  EXPECT_EQ(Crc32(std::string_view("123456789")), 0xCBF43926u);
  EXPECT_EQ(FileNamePart("QUINT-1/../x y"), "QUINT-1_2f_2e_2e_2fx_20y");
}

}  // namespace
}  // namespace kq
