// The tool's own flash operations driving the emulated reader: the commands they send must be
// ones the controller and the flash accept, and their effect must be what the update relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/flash_id_answer.h"
#include "device/flash_identification.h"
#include "device/flash_operations.h"
#include "device/vendor_commands.h"
#include "emulator/emulated_transport.h"
#include "emulator/flash_id_answers.h"
#include "emulator/reader_factory.h"
#include "emulator/storage_image.h"
#include "ports/named_mutex.h"

namespace kq::test {
namespace {

const std::u16string kDiskPath = u"\\\\?\\usbstor#disk&ven_quintrel#0001#{53f56307}";
constexpr uint32_t kImageLength = 67'584;

class AlwaysFreeMutex : public NamedMutex {
 public:
  bool Wait(uint32_t) override { return true; }
  void Release() override {}
};

std::vector<uint8_t> TestImage() {
  std::vector<uint8_t> image(kImageLength);
  uint32_t state = 12345;
  for (auto& byte : image) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return image;
}

// One flash reader of a table row behind the emulated transport, and a record for it as
// discovery would fill it.
class DeviceAgainstEmulator {
 public:
  explicit DeviceAgainstEmulator(uint32_t row, bool startProtected = true) {
    FlashReaderSetup setup;
    setup.row = row;
    setup.startProtected = startProtected;
    reader_ = &transport_.AddReader(kDiskPath, MakeFlashReader(clock_, setup));
    record_ = {};
    record_.chipType = 1;
    record_.commandMutex = &mutex_;
    SetDeviceText(record_.diskPath, kDiskPath);
    record_.flashPart = &FlashPartTable[row];
    record_.flashId = row;
    record_.accessMode = access_mode::kSpiFlash;
  }

  CommandChannel Channel() { return {transport_, clock_}; }
  DeviceRecord& Record() { return record_; }
  SpiFlash& Flash() { return *reader_->Flash(); }
  CommandTrace& Trace() { return transport_.Trace(); }

  // The SPI command bytes of every SPI transaction so far, as hex, runs of status reads folded
  // into one "05"; also checks that the controller accepted every command.
  std::vector<std::string> SpiSequence() {
    std::vector<std::string> sequence;
    for (const TraceEntry& entry : Trace().Entries()) {
      EXPECT_EQ(entry.status, 0);
      if (entry.cdb[0] != kOpSpiCommandOut && entry.cdb[0] != kOpSpiCommandIn)
        continue;
      std::string bytes;
      for (uint8_t i = 0; i < entry.cdb[1]; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", entry.cdb[8 + i]);
        bytes += hex;
      }
      if (bytes == "05" && !sequence.empty() && sequence.back() == "05")
        continue;
      sequence.push_back(bytes);
    }
    return sequence;
  }

 private:
  VirtualClock clock_;
  EmulatedTransport transport_{clock_};
  AlwaysFreeMutex mutex_;
  ReaderController* reader_ = nullptr;
  DeviceRecord record_;
};

TEST(DeviceAgainstEmulatorTest, SwitchingProtectionSendsWhatThePartNeeds) {
  struct Case {
    uint32_t row;
    const char* what;
    std::vector<std::string> unprotect;
  };
  const std::vector<Case> cases = {
      {61, "one status byte", {"06", "01 00", "05", "04"}},
      {13, "two status bytes", {"06", "01 00 00", "05", "04"}},
      {29, "enable write status first", {"06", "50", "01 00", "05", "04"}},
      {32, "no status write", {"06", "05", "04"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceAgainstEmulator bench(c.row);
    ASSERT_EQ(FlashSetProtection(bench.Channel(), bench.Record(), 0), 1);
    EXPECT_EQ(bench.SpiSequence(), c.unprotect);
    EXPECT_FALSE(bench.Flash().Protected());
    EXPECT_EQ(bench.Flash().Counters().statusWritesWithoutWriteEnable, 0u);

    ASSERT_EQ(FlashSetProtection(bench.Channel(), bench.Record(), 1), 1);
    const uint32_t protectBits = FlashPartTable[c.row].protectValue() & 0x7C;
    EXPECT_EQ(bench.Flash().StatusRegister() & 0x7C, protectBits);
  }
}

// Pages of 256, 128 and 32 bytes: one program per page, each waited for, all accepted.
TEST(DeviceAgainstEmulatorTest, ProgrammingSendsOnePageProgramPerPage) {
  struct Case {
    uint32_t row;
    uint32_t pageSize;
  };
  const auto image = TestImage();
  for (const Case& c : {Case{61, 256}, Case{17, 128}, Case{0, 32}}) {
    SCOPED_TRACE(c.pageSize);
    DeviceAgainstEmulator bench(c.row, /*startProtected=*/false);
    ASSERT_EQ(FlashPartTable[c.row].pageSize, c.pageSize);
    ASSERT_EQ(FlashProgramRange(bench.Channel(), bench.Record(), 0, image.data(), kImageLength), 1);
    uint32_t expectedAddress = 0;
    const auto entries = bench.Trace().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& cdb = entries[i].cdb;
      if (cdb[0] != kOpSpiCommandOut)
        continue;
      ASSERT_EQ(cdb[8], 0x02);
      const uint32_t address = (cdb[9] << 16) | (cdb[10] << 8) | cdb[11];
      EXPECT_EQ(address, expectedAddress);
      EXPECT_EQ(entries[i].length, c.pageSize);
      ASSERT_LT(i + 1, entries.size());
      EXPECT_EQ(entries[i + 1].cdb[8], 0x05) << "each page is waited for";
      expectedAddress += c.pageSize;
    }
    EXPECT_EQ(expectedAddress, kImageLength);
    EXPECT_EQ(bench.Flash().Counters().pagePrograms, kImageLength / c.pageSize);
    EXPECT_EQ(bench.Flash().Counters().ignoredWhileBusy, 0u);
  }
}

// What the update does on a part the tool can name: identify, unprotect, erase, program, read
// back, protect again. The flash then holds the image.
void RunUpdateSteps(uint32_t row, const std::vector<uint8_t>& image) {
  DeviceAgainstEmulator bench(row);
  LoadImage(bench.Flash(), std::vector<uint8_t>(kImageLength, 0x00));
  DeviceRecord& record = bench.Record();
  record.flashPart = nullptr;
  record.flashId = kNoFlashId;
  ASSERT_EQ(IdentifyFlashPart(bench.Channel(), record), 1);
  ASSERT_EQ(record.flashId, row);

  EXPECT_EQ(FlashSetProtection(bench.Channel(), record, 0), 1);
  ASSERT_EQ(FlashEraseAndCheck(bench.Channel(), record), 1);
  ASSERT_EQ(FlashProgramRange(bench.Channel(), record, 0, image.data(), kImageLength), 1);
  std::vector<uint8_t> readBack(kImageLength, 0xFF);
  ASSERT_EQ(FlashReadRange(bench.Channel(), record, 0, readBack.data(), kImageLength), 1);
  EXPECT_TRUE(readBack == image);
  EXPECT_EQ(FlashSetProtection(bench.Channel(), record, 1), 1);

  const auto stored = bench.Flash().Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
  EXPECT_EQ(stored[kImageLength], 0xFF);
  EXPECT_EQ(bench.Flash().Counters().ignoredCommands, 0u);
  EXPECT_EQ(bench.Flash().Counters().ignoredWhileBusy, 0u);
}

TEST(DeviceAgainstEmulatorTest, UpdateStepsWorkOnEveryDecodableRow) {
  const auto image = TestImage();
  for (uint32_t row = 0; row < kFlashPartCount; ++row) {
    if (!RowIsIdentifiable(row))
      continue;
    SCOPED_TRACE("row " + std::to_string(row));
    RunUpdateSteps(row, image);
  }
}

// Left protected, the flash ignores erase and programs without a word: the blank check and the
// read-back comparison are what notice it.
TEST(DeviceAgainstEmulatorTest, ProtectedFlashRefusesTheWriteSilently) {
  DeviceAgainstEmulator bench(61);
  const std::vector<uint8_t> old(kImageLength, 0x5A);
  LoadImage(bench.Flash(), old);
  const auto image = TestImage();

  EXPECT_EQ(FlashEraseAndCheck(bench.Channel(), bench.Record()), 0);
  EXPECT_EQ(FlashProgramRange(bench.Channel(), bench.Record(), 0, image.data(), kImageLength), 1);
  std::vector<uint8_t> readBack(kImageLength);
  ASSERT_EQ(FlashReadRange(bench.Channel(), bench.Record(), 0, readBack.data(), kImageLength), 1);
  EXPECT_FALSE(readBack == image);
  EXPECT_TRUE(readBack == old);
  EXPECT_EQ(bench.Flash().Counters().refusedWhileProtected, 1u + kImageLength / 256);
}

}  // namespace
}  // namespace kq::test
