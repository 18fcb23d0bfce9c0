// --anonymise: no trace of the serial number is left in the report, and the report still
// replays.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/report_anonymiser.h"
#include "command_comparison.h"
#include "emulator/reader_from_report.h"
#include "image/config_checksum.h"
#include "image/config_identity.h"
#include "image/section_pages.h"
#include "ports/device_text.h"
#include "replay_support.h"

namespace kq::testing {
namespace {

constexpr const char* kSerial = "QUINTRELMP000000042";

bool Holds(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

std::vector<uint8_t> Ascii(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> Utf16(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (const char16_t unit : Utf8ToUtf16(text)) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

struct Reader {
  const char* name;
  const char* emulatorFile;
};

// The flash of no row is read in 32-byte pieces: the serial number's descriptor spans two.
const Reader kReaders[] = {
    {"SpiFlash", R"({"readers": [{"chipType": 1, "serial": "QUINTRELMP000000042"}]})"},
    {"SectorStorage", R"({"readers": [{"chipType": 2, "serial": "QUINTRELMP000000042"}]})"},
    {"FlashOfNoRow", R"({"readers": [{"chipType": 1, "serial": "QUINTRELMP000000042",
                         "flash": {"ids": {"9F": "5e4016"}}}]})"},
};

class AnonymiseTest : public ::testing::TestWithParam<Reader> {
 protected:
  ScratchFolder folder_;
};

TEST_P(AnonymiseTest, NoTraceOfTheSerialIsLeftAndTheReportReplays) {
  const std::string readers = folder_.Write("readers.json", GetParam().emulatorFile);
  const ReportRun plain = MakeReport(readers, folder_.Path("plain.json"));
  const ReportRun anonymised = MakeReport(readers, folder_.Path("anonymised.json"), true);
  ASSERT_EQ(anonymised.outcome.exitStatus, 0) << anonymised.outcome.json.dump();
  EXPECT_TRUE(anonymised.report.anonymised);

  // Without --anonymise the serial stands in the text and in the configuration block's data.
  EXPECT_NE(cli::WhereSerialShows(plain.text, kSerial), "");
  EXPECT_EQ(cli::WhereSerialShows(anonymised.text, kSerial), "");
  const auto storage = ReaderFromReport(anonymised.report).setup.recordedStorage.value();
  EXPECT_FALSE(Holds(storage, Ascii(kSerial)));
  EXPECT_FALSE(Holds(storage, Utf16(kSerial)));
  for (const RecordedCommand& command : anonymised.report.commands) {
    EXPECT_FALSE(Holds(command.data, Utf16(kSerial)));
    EXPECT_FALSE(Holds(command.data, Ascii(kSerial)));
  }

  // The reader presents the placeholder, consistently, and its blocks still agree.
  ASSERT_GE(storage.size(), kBlockSize);
  ConfigBlock config{};
  std::copy_n(storage.begin(), kBlockSize, config.begin());
  const std::string placeholder = anonymised.report.reader["serial"].get<std::string>();
  EXPECT_EQ(placeholder, "ANONYMISED000000000");
  EXPECT_EQ(SerialNumberOf(config), Utf8ToUtf16(placeholder));
  const std::size_t checksumAt = kBlockSize + DeclaredSectionLength(config, kSectionFw1) +
                                 DeclaredSectionLength(config, kSectionFw2) + 2;
  ASSERT_GT(storage.size(), checksumAt + 1);
  EXPECT_EQ(storage[checksumAt] << 8 | storage[checksumAt + 1], ConfigChecksum(config));

  const ToolCommandRun replay = RunCheck(folder_.Path("anonymised.json"));
  EXPECT_EQ(CheckDifference(plain.report.check, replay.outcome), "");
  EXPECT_EQ(replay.outcome.json["reader"]["serial"], placeholder);
  const auto difference = FirstDifference(CommandsOfRun(plain.report, "check"), replay.commands);
  EXPECT_FALSE(difference) << *difference;
}

INSTANTIATE_TEST_SUITE_P(Readers, AnonymiseTest, ::testing::ValuesIn(kReaders),
                         [](const auto& info) { return std::string(info.param.name); });

// File names and device paths carry the serial too, in capitals or not (Windows writes it in
// small letters into a disk's path).
TEST(AnonymiseReportTest, ReplacesTheSerialInEveryTextOfAnyCase) {
  BugReport report;
  report.reader = {{"serial", "Abc123XYZ9"},
                   {"diskPath", "\\\\?\\usbstor#disk&ven_quintrel#abc123xyz9&0#{53f56307}"},
                   {"chipType", 2}};
  report.check = {{"result", "checked"}, {"journal", "journal-ABC123XYZ9.json"}};
  EXPECT_EQ(cli::AnonymiseReport(report), "ANONYMISED");
  EXPECT_EQ(report.reader["serial"], "ANONYMISED");
  EXPECT_EQ(report.reader["diskPath"], "\\\\?\\usbstor#disk&ven_quintrel#ANONYMISED&0#{53f56307}");
  EXPECT_EQ(report.check["journal"], "journal-ANONYMISED.json");
}

TEST(AnonymiseReportTest, APlaceholderNeverHoldsTheSerial) {
  BugReport report;
  report.reader = {{"serial", "ANONYMISED"}, {"chipType", 2}};
  EXPECT_EQ(cli::AnonymiseReport(report), "XXXXXXXXXX");
  EXPECT_EQ(cli::WhereSerialShows(BugReportText(report), "ANONYMISED"), "");
}

TEST(AnonymiseReportTest, AReaderWithoutSerialHasNothingToHide) {
  BugReport report;
  report.reader = {{"serial", nullptr}, {"chipType", 2}};
  EXPECT_EQ(cli::AnonymiseReport(report), "");
  EXPECT_TRUE(report.anonymised);
}

// A serial number of one digit shows everywhere: rather than a report that looks anonymous and
// is not, there is none.
TEST(AnonymiseTooShortTest, ASerialThatCannotBeToldApartIsRefused) {
  ScratchFolder folder;
  const ReportRun made =
      MakeReport(folder.Write("readers.json", R"({"readers": [{"chipType": 2, "serial": "0"}]})"),
                 folder.Path("report.json"), true);
  EXPECT_EQ(made.outcome.exitStatus, cli::kExitFailed);
  EXPECT_NE(made.outcome.what.find("nothing was written"), std::string::npos) << made.outcome.what;
  EXPECT_FALSE(std::filesystem::exists(folder.Path("report.json")));
}

}  // namespace
}  // namespace kq::testing
