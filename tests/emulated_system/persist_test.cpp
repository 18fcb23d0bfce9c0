#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/flash_operations.h"
#include "device/vendor_commands.h"
#include "emulator/storage_image.h"
#include "system_test_support.h"

namespace kq::test {
namespace {

class PersistedReader : public testing::TestWithParam<uint8_t> {
 protected:
  EmulatedReaderSetup Reader(FirmwareChoice firmware) const {
    EmulatedReaderSetup reader = ReaderOf(GetParam());
    reader.firmware = firmware;
    reader.persist = directory_.File("reader.bin");
    return reader;
  }

  TemporaryDirectory directory_;
};

// Writes 512 bytes of 0x42 at 100,352 through the reader's own commands.
bool WriteThroughCommands(EmulatedSystem& system) {
  DeviceList list;
  if (!EnumerateDevices(system.ports(), list))
    return false;
  const CommandChannel channel = system.ports().channel;
  const DeviceRecord& reader = list.records[0];
  const std::vector<uint8_t> data(512, 0x42);
  if (reader.storage == FirmwareStorage::kSectors)
    return WriteSectors(channel, reader, 100352, data.data(), 512) == 1;
  return FlashSetProtection(channel, reader, 0) == 1 &&
         FlashProgramRange(channel, reader, 100352, data.data(), 512) == 1;
}

// The file follows every change as the commands make it, as a flash would: a tool that ends
// without a word (killed, the power gone) leaves what its last command wrote.
TEST_P(PersistedReader, KeepsItsStorageFromOneRunToTheNext) {
  std::vector<uint8_t> saved;
  {
    auto first = MakeSystem({{Reader(FirmwareChoice::Old())}, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(ReadFile(directory_.File("reader.bin")), ReadWholeStorage(first->reader(0)));
    ASSERT_TRUE(WriteThroughCommands(*first));
    saved = ReadFile(directory_.File("reader.bin"));  // while the system still runs
    EXPECT_EQ(saved, ReadWholeStorage(first->reader(0)));
    EXPECT_EQ(saved[100352], 0x42);
    EXPECT_EQ(first->SavePersisted(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(directory_.File("reader.bin.tmp")));

  // The next run starts with the saved bytes, not with its firmware setting.
  auto second = MakeSystem({{Reader(FirmwareChoice::Blank())}, 0});
  ASSERT_TRUE(second);
  EXPECT_EQ(ReadWholeStorage(second->reader(0)), saved);
}

TEST_P(PersistedReader, FileOfAnotherSizeIsRefused) {
  WriteFile(directory_.File("reader.bin"), std::vector<uint8_t>(1000, 0));
  const auto result = EmulatedSystem::Create({{Reader(FirmwareChoice::Old())}, 0});
  EXPECT_FALSE(result.system);
  EXPECT_EQ(result.error, "readers[0].persist: " + directory_.File("reader.bin") +
                              " holds 1000 bytes, but the reader's storage is 1048576 bytes");
  EXPECT_EQ(ReadFile(directory_.File("reader.bin")).size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(ChipTypes, PersistedReader, testing::Values(1, 2),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                           return info.param == 1 ? "SpiFlash" : "SectorStorage";
                         });

TEST(PersistedReader, AFileThatCannotBeWrittenRefusesTheSetup) {
  TemporaryDirectory directory;
  EmulatedReaderSetup reader;
  reader.persist = directory.File("missing-directory/reader.bin");
  const auto result = EmulatedSystem::Create({{reader}, 0});
  EXPECT_FALSE(result.system);
  EXPECT_EQ(result.error, "readers[0].persist: cannot write " +
                              directory.File("missing-directory/reader.bin.tmp"));
}

TEST(EmulatedSystem, TraceShowsEveryCommandAsJsonLines) {
  EmulatedReaderSetup reader;
  reader.faults.push_back({0xD0, 0, 1});
  auto system = MakeSystem({{reader, ReaderOf(2)}, 0});
  ASSERT_TRUE(system);
  DeviceList list;
  ASSERT_TRUE(EnumerateDevices(system->ports(), list));

  // The first identify of reader 0 fails once, as its fault says; discovery tries again.
  const std::string lines = system->TraceJsonLines();
  EXPECT_EQ(lines.rfind(R"({"reader":0,"cdb":"d0 00 00 00 4d 50 e6 1d)", 0), 0u);
  EXPECT_NE(lines.find(R"("dir":"in","length":20,"status":2,"t":0})"), std::string::npos);
  EXPECT_NE(lines.find(R"({"reader":1,"cdb":"d0)"), std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
            static_cast<std::ptrdiff_t>(system->trace().Size()));
}

}  // namespace
}  // namespace kq::test
