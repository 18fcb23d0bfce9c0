#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "emulator/reader_storage_content.h"
#include "image/config_checksum.h"
#include "image/default_config_block.h"
#include "image/version_record.h"
#include "res/carried_firmware.h"
#include "tool_on_emulator.h"

namespace kq::testing {
namespace {

constexpr std::size_t kCarriedLength = 67072;
constexpr std::size_t kWriteLength = 67584;

// What the reader must hold after an update: its own configuration block with the carried page
// counts, the carried sections, and its own trailer with the new checksum and version records.
void ExpectUpdatedStorage(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          bool erased) {
  ASSERT_GE(after.size(), kWriteLength);
  const auto carried = CarriedFirmwareImage();
  ConfigBlock config;
  std::copy_n(before.begin(), kBlockSize, config.begin());
  config[10] = 0x00;
  config[11] = 0x66;
  config[12] = 0x00;
  config[13] = 0x9E;
  EXPECT_TRUE(std::equal(config.begin(), config.end(), after.begin())) << "configuration block";
  EXPECT_TRUE(std::equal(carried.begin() + kBlockSize, carried.end(), after.begin() + kBlockSize))
      << "sections";

  const auto trailer = after.begin() + kCarriedLength;
  const uint16_t checksum = ConfigChecksum(config);
  EXPECT_EQ(trailer[2], checksum >> 8);
  EXPECT_EQ(trailer[3], checksum & 0xFF);
  const std::vector<uint8_t> records = {0x07, 0x20, 0x18, 0x05, 0x01, 0x00, 0x01,
                                        0x07, 0x20, 0x18, 0x05, 0x01, 0x00, 0x01};
  EXPECT_TRUE(std::equal(records.begin(), records.end(), trailer + 6)) << "version records";
  // The rest of the trailer is the reader's own.
  EXPECT_TRUE(std::equal(before.begin() + kCarriedLength + 20, before.begin() + kWriteLength,
                         trailer + 20));
  if (erased) {
    EXPECT_TRUE(std::all_of(after.begin() + kWriteLength, after.end(),
                            [](uint8_t b) { return b == 0xFF; }));
  }
}

struct ReaderCase {
  const char* name;
  EmulatedReaderSetup reader;
  std::vector<int> updateProgress;
};

EmulatedReaderSetup Attached(EmulatedReaderSetup reader, Attachment attachment) {
  reader.attachment = attachment;
  return reader;
}

class CheckAndUpdate : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CheckAndUpdate, OldFirmwareIsUpdatedAndThenUpToDate) {
  ToolOnEmulator tool(GetParam().reader);
  const std::vector<uint8_t> before = tool.Storage();

  ASSERT_EQ(tool.Check(), 0);
  EXPECT_EQ(tool.host.progress, (std::vector<int>{0, 10, 30, 55, 80, 100}));
  EXPECT_EQ(tool.host.reportTimerArmed, 1);
  EXPECT_EQ(tool.state.deviceFw2Version, "201712070001");
  ASSERT_EQ(tool.Report(), msg::kOldFirmware);

  ASSERT_EQ(tool.Update(), 0);
  EXPECT_EQ(tool.host.progress, GetParam().updateProgress);
  ASSERT_EQ(tool.host.boxes.size(), 1u);
  EXPECT_EQ(tool.host.boxes[0].text, "              アップデート完了");
  EXPECT_EQ(tool.host.boxes[0].caption, "TVR-KD27QX FW Update Tool");
  EXPECT_EQ(tool.host.Status(), "アップデート完了");
  EXPECT_FALSE(tool.host.UpdateShown());
  EXPECT_FALSE(tool.host.progressShown);
  EXPECT_EQ(tool.host.suggested, NextAction::kExit);
  EXPECT_EQ(tool.state.busy.load(), 0);
  EXPECT_EQ(tool.system->reader(0).RestartCount(), 1u);
  ExpectUpdatedStorage(before, tool.Storage(), GetParam().reader.chipType == 1);

  ASSERT_EQ(tool.Check(), 0);
  EXPECT_EQ(tool.state.deviceFw2Version, "201805010001");
  EXPECT_EQ(tool.Report(), msg::kUpToDate);
}

const std::vector<int> kFlashProgress = {0, 10, 40, 50, 60, 70, 80};
const std::vector<int> kSectorProgress = {0, 10, 50, 60, 70, 80};

INSTANTIATE_TEST_SUITE_P(
    Readers, CheckAndUpdate,
    ::testing::Values(ReaderCase{"pages256", Reader(1, 61), kFlashProgress},
                      ReaderCase{"pages32", Reader(1, 0), kFlashProgress},
                      ReaderCase{"twoByteStatusWrite", Reader(1, 46), kFlashProgress},
                      ReaderCase{"enableWriteStatus", Reader(1, 29), kFlashProgress},
                      ReaderCase{"composite", Attached(Reader(1, 61), Attachment::kComposite),
                                 kFlashProgress},
                      ReaderCase{"sectorStorage", Reader(2), kSectorProgress}),
    [](const auto& info) { return std::string(info.param.name); });

// A 64 KiB part (row 17, the one part with 128-byte pages) holding old firmware that fits it:
// the carried image does not, and the update is refused before anything is written; nothing of
// the reader's is kept either, since nothing changes.
TEST(SmallFlash, AnImageLargerThanThePartIsRefusedBeforeAnythingIsWritten) {
  const EmulatedReaderSetup reader = SmallPartWithOldFirmware(u"QUINTRELMP000000042");
  ToolOnEmulator tool(reader);
  const std::vector<uint8_t> before = tool.Storage();
  ASSERT_EQ(before.size(), 64u * 1024);
  ASSERT_EQ(tool.Check(), 0);
  ASSERT_EQ(tool.Report(), msg::kOldFirmware);
  const std::size_t commands = tool.system->trace().Size();

  EXPECT_EQ(tool.Update(), msg::kImageTooLargeRefusal);
  ASSERT_TRUE(tool.state.refusal);
  EXPECT_EQ(tool.state.refusal->reason, RefusalReason::kImageTooLarge);
  EXPECT_EQ(tool.state.refusal->imageBytes, kWriteLength);
  EXPECT_EQ(tool.state.refusal->partBytes, 64u * 1024);
  ASSERT_EQ(tool.host.boxes.size(), 1u);
  EXPECT_EQ(tool.host.boxes[0].text, "NG");
  const auto entries = tool.system->trace().Entries();
  EXPECT_TRUE(std::none_of(entries.begin() + static_cast<std::ptrdiff_t>(commands), entries.end(),
                           [](const TraceEntry& e) { return e.cdb[0] == 0xE7; }))
      << "nothing but reads sent to the flash";
  EXPECT_EQ(tool.Storage(), before);
  EXPECT_TRUE(LiveJournals(*tool.system).empty());
  EXPECT_TRUE(tool.system->records().backups().List().empty());
}

// The reader's commands during an update, with runs of status polls counted as one.
std::vector<std::string> UpdateCommands(const std::vector<TraceEntry>& entries) {
  std::vector<std::string> tokens;
  for (const TraceEntry& entry : entries) {
    std::string token;
    switch (entry.cdb[0]) {
      case 0xD0:
        token = "identify";
        break;
      case 0xE2:
        token = "reset";
        break;
      case 0xE7:
        token = "out " + std::to_string(entry.cdb[8]);
        break;
      case 0xE8:
        token = "in " + std::to_string(entry.cdb[8]);
        break;
      default:
        token = "other " + std::to_string(entry.cdb[0]);
    }
    if (token == "in 5" && !tokens.empty() && tokens.back() == "in 5")
      continue;
    tokens.push_back(token);
  }
  return tokens;
}

TEST(UpdateTrace, SendsTheUpdateCommandsInOrderAndNothingElse) {
  ToolOnEmulator tool(Reader(1, 61));
  ASSERT_EQ(tool.Check(), 0);
  const std::size_t checkCommands = tool.system->trace().Size();
  ASSERT_EQ(tool.Update(), 0);
  const auto entries = tool.system->trace().Entries();
  const std::vector<TraceEntry> update(entries.begin() + checkCommands, entries.end());

  std::vector<std::string> expected = {"identify", "in 159",  // enumeration and flash id
                                       "out 6",    "out 1",  "in 5", "out 4",  // unprotect
                                       "out 96",   "in 5",   "in 3", "in 5"};  // erase, check
  // The 264 pages of the image, and one more program: the signature, last.
  for (int page = 0; page < 265; ++page) {
    expected.insert(expected.end(), {"out 2", "in 5"});
  }
  for (int page = 0; page < 264; ++page) {
    expected.insert(expected.end(), {"in 3", "in 5"});
  }
  expected.insert(expected.end(), {"out 6", "out 1", "in 5", "out 4", "identify", "reset"});
  EXPECT_EQ(UpdateCommands(update), expected);
  for (const TraceEntry& entry : update)
    EXPECT_EQ(entry.status, 0);
}

struct FailureCase {
  const char* name;
  EmulatedReaderSetup reader;
  std::vector<FaultSetup> checkFaults;  // present while the check runs
  MessageId expected;
};

EmulatedReaderSetup WithFaults(EmulatedReaderSetup reader, std::vector<FaultSetup> faults) {
  reader.faults = std::move(faults);
  return reader;
}

EmulatedReaderSetup Blank(EmulatedReaderSetup reader) {
  reader.firmware = FirmwareChoice::Blank();
  return reader;
}

class CheckFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CheckFailure, ShowsTheFixedMessageAndLeavesTheWindowUsable) {
  ToolOnEmulator tool(GetParam().reader);
  tool.host.OfferUpdate(true);  // from an earlier report
  tool.host.SetStatusText("earlier status");

  EXPECT_EQ(tool.Check(), GetParam().expected);
  const ShownMessageBox expected =
      GetParam().expected == msg::kNewChip
          ? ShownMessageBox{"The chip is new.", "Read device NG", MessageBoxIcon::kError}
          : ShownMessageBox{"Please plug the device again.", "Device is not found",
                            MessageBoxIcon::kError};
  ASSERT_EQ(tool.host.boxes.size(), 1u);
  EXPECT_EQ(tool.host.boxes[0], expected);
  EXPECT_FALSE(tool.host.progressShown);
  EXPECT_EQ(tool.host.suggested, NextAction::kExit);
  // Update keeps its visibility, except after a new chip: nothing of that reader's own could be
  // written to it, and the blocks of the reader checked before are never written to another.
  EXPECT_EQ(tool.host.UpdateShown(), GetParam().expected != msg::kNewChip);
  EXPECT_EQ(tool.host.Status(), "earlier status");
  EXPECT_EQ(tool.host.reportTimerArmed, 0);
  EXPECT_EQ(tool.state.busy.load(), 0);
  EXPECT_TRUE(tool.state.devices.Empty());
}

// Chip type 2 reads: configuration block (1 command), FW1 (1), FW2 (2), trailer (1).
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckFailure,
    ::testing::Values(
        FailureCase{"configBlockUnreadable", WithFaults(Reader(2), {{0xE5, 0, 10}}), {}, 445},
        FailureCase{"fw1Unreadable", WithFaults(Reader(2), {{0xE5, 1, 10}}), {}, 448},
        FailureCase{"fw2Unreadable", WithFaults(Reader(2), {{0xE5, 2, 10}}), {}, 448},
        FailureCase{"trailerUnreadable", WithFaults(Reader(2), {{0xE5, 4, 10}}), {}, 445},
        FailureCase{"flashConfigUnreadable", WithFaults(Reader(1), {{0xE8, 1, 200}}), {}, 445},
        FailureCase{"blankFlash", Blank(Reader(1)), {}, 527},
        FailureCase{"blankSectors", Blank(Reader(2)), {}, 527}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckFailure, NineFailedReadsStillSucceed) {
  ToolOnEmulator tool(WithFaults(Reader(2), {{0xE5, 0, 9}}));
  EXPECT_EQ(tool.Check(), 0);
}

TEST(CheckFailure, NoReaderIs288) {
  ToolOnEmulator tool(EmulatorSetup{{}, 2});
  EXPECT_EQ(tool.Check(), msg::kDeviceNotFound);
  EXPECT_EQ(tool.host.boxes.size(), 1u);
}

TEST(CheckFailure, BlankChipKeepsTheLastGoodConfigurationBlock) {
  ToolOnEmulator tool(Reader(1));
  ASSERT_EQ(tool.Check(), 0);
  const ConfigBlock good = tool.state.deviceImage.config;
  LoadImage(*tool.system->reader(0).Flash(), std::vector<uint8_t>(kWriteLength, 0xFF));
  EXPECT_EQ(tool.Check(), msg::kNewChip);
  EXPECT_EQ(tool.state.deviceImage.config, good);
}

// A reader whose configuration block declares no sections must not be judged by the versions
// of the reader checked before it.
TEST(CheckVersions, AreClearedForAReaderWithoutSections) {
  const auto file = std::filesystem::temp_directory_path() / "kq_config_only_image.bin";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(DefaultConfigBlock().data()), kBlockSize);
  }
  EmulatedReaderSetup old = Reader(1);
  EmulatedReaderSetup empty = Reader(1);
  empty.firmware = FirmwareChoice::ImageFile(file.string());

  ToolOnEmulator tool(old);
  ASSERT_EQ(tool.Check(), 0);
  ASSERT_EQ(tool.Report(), msg::kOldFirmware);

  auto created = EmulatedSystem::Create(EmulatorSetup{{empty}, 0});
  ASSERT_TRUE(created.system) << created.error;
  tool.MoveTo(std::move(created.system));
  ASSERT_EQ(tool.Check(), 0);
  EXPECT_EQ(tool.host.progress, (std::vector<int>{0, 10, 30, 100}));
  EXPECT_EQ(tool.state.deviceFw1Version, "");
  EXPECT_EQ(tool.state.deviceFw2Version, "");
  EXPECT_EQ(tool.Report(), msg::kUpToDate);
  std::filesystem::remove(file);
}

// Faults injected after a successful check, and the failure value the update ends with.
struct UpdateFailureCase {
  const char* name;
  uint8_t chipType;
  std::optional<uint8_t> opcode;
  uint64_t after;
  uint32_t count;
  MessageId expected;
};

class UpdateFailure : public ::testing::TestWithParam<UpdateFailureCase> {};

TEST_P(UpdateFailure, ShowsNgAndOffersTheUpdateAgain) {
  const UpdateFailureCase& c = GetParam();
  ToolOnEmulator tool(Reader(c.chipType));
  ASSERT_EQ(tool.Check(), 0);
  ASSERT_EQ(tool.Report(), msg::kOldFirmware);
  tool.host.EnableUpdate(false);  // as the click does
  const std::string status = tool.host.Status();
  tool.system->reader(0).AddCommandFault(
      {c.opcode, c.after, c.count, FaultEffect::kCheckCondition});

  EXPECT_EQ(tool.Update(), c.expected);
  ASSERT_EQ(tool.host.boxes.size(), 1u);
  EXPECT_EQ(tool.host.boxes[0], (ShownMessageBox{"NG", "", MessageBoxIcon::kNone}));
  EXPECT_TRUE(tool.host.UpdateShown());
  EXPECT_TRUE(tool.host.UpdateUsable());
  EXPECT_FALSE(tool.host.progressShown);
  EXPECT_EQ(tool.host.suggested, NextAction::kExit);
  EXPECT_EQ(tool.host.Status(), status);
  EXPECT_EQ(tool.state.busy.load(), 0);

  // A retry without faults succeeds and leaves the write image.
  tool.system->reader(0).ClearCommandFaults();
  tool.host.ClearRecord();
  EXPECT_EQ(tool.Update(), 0);
  EXPECT_EQ(tool.Check(), 0);
  EXPECT_EQ(tool.Report(), msg::kUpToDate);
}

// Chip type 1 before the pages: enumeration (identify, id read), unprotect (3 SPI out), erase (1).
// A failed page program is followed by a write disable, which the fault also hits.
INSTANTIATE_TEST_SUITE_P(Faults, UpdateFailure,
                         ::testing::Values(UpdateFailureCase{"enumeration", 1, 0xD0, 0, 100, 288},
                                           UpdateFailureCase{"erase", 1, 0xE7, 3, 1, 420},
                                           UpdateFailureCase{"write", 1, 0xE7, 4, 20, 514},
                                           UpdateFailureCase{"sectorWrite", 2, 0xE6, 0, 10, 514},
                                           UpdateFailureCase{"sectorReadBack", 2, 0xE5, 0, 10, 442},
                                           UpdateFailureCase{"reset", 1, 0xE2, 0, 1, 526}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateRetries, WriteThatSucceedsAtTheTenthAttemptCompletes) {
  ToolOnEmulator tool(Reader(1));
  ASSERT_EQ(tool.Check(), 0);
  tool.system->reader(0).AddCommandFault({0xE7, 4, 18, FaultEffect::kCheckCondition});
  EXPECT_EQ(tool.Update(), 0);
  EXPECT_EQ(tool.host.boxes.at(0).text, "              アップデート完了");
}

TEST(UpdateVerify, ABitThatDoesNotProgramFailsTheVerification) {
  // The configuration block's first byte, a code byte, and a byte of the new version records:
  // each has bits to clear that stay set.
  for (uint32_t address : {0u, 512u, 67079u}) {
    ToolOnEmulator tool(Reader(1));
    ASSERT_EQ(tool.Check(), 0);
    tool.system->reader(0).Flash()->AddStuckBits(address, 0xFF);
    EXPECT_EQ(tool.Update(), msg::kVerifyFailed) << address;
  }
}

// Index (from the start of the update) of the read-back's first flash read: the first read after
// the last page program (the image's 264 pages and the signature's own program).
std::size_t FirstReadBackCommand() {
  ToolOnEmulator probe(Reader(1));
  EXPECT_EQ(probe.Check(), 0);
  const std::size_t before = probe.system->trace().Size();
  EXPECT_EQ(probe.Update(), 0);
  const auto entries = probe.system->trace().Entries();
  int programs = 0;
  for (std::size_t i = before; i < entries.size(); ++i) {
    const bool spi = entries[i].cdb[0] == 0xE7 || entries[i].cdb[0] == 0xE8;
    if (spi && entries[i].cdb[8] == 0x02)
      ++programs;
    if (programs == 265 && entries[i].cdb[0] == 0xE8 && entries[i].cdb[8] == 0x03) {
      return i - before;
    }
  }
  ADD_FAILURE() << "no read-back found";
  return 0;
}

TEST(UpdateReadBack, FlashReadsFailingTenTimesEndWith442) {
  const std::size_t readBack = FirstReadBackCommand();
  ToolOnEmulator tool(Reader(1));
  ASSERT_EQ(tool.Check(), 0);
  tool.system->reader(0).AddCommandFault(
      {std::nullopt, readBack, 100000, FaultEffect::kCheckCondition});
  EXPECT_EQ(tool.Update(), msg::kReadBackFailed);
}

}  // namespace
}  // namespace kq::testing
