#include <gtest/gtest.h>

#include <string>

#include "recovery/record_text.h"
#include "recovery/update_journal.h"

namespace kq {
namespace {

UpdateJournal SampleJournal() {
  UpdateJournal journal;
  journal.created = "2026-12-17T04:48:47Z";
  journal.reader.usbInstanceId = "pci0000:00/0000:00:14.0/usb1/1-2";
  journal.reader.usbLocation = "1-2";
  journal.reader.vendorId = 0xE61D;
  journal.reader.productId = 0x4806;
  // A serial number may hold anything a descriptor can: spaces, '%', line breaks, non-ASCII.
  journal.reader.serial = "QUINTREL 42%\nÄ";
  journal.reader.diskPath = "/dev/sg1";
  for (std::size_t i = 0; i < journal.config.size(); ++i) {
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
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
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
      {"a newer format", "kq4806-fwupdate update journal 2\n" + text.substr(text.find('\n') + 1)},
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
