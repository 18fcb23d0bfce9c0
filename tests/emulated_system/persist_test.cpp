#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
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

// The one reader of a system, found as the tool finds it.
bool FindTheReader(EmulatedSystem& system, DeviceList& list) {
  return EnumerateDevices(system.ports(), list) && list.count == 1;
}

// What the status file beside a persist file holds for a flash status register.
std::vector<uint8_t> StatusText(uint8_t status) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x\n", status & 0xFC);
  return {text, text + 3};
}

class PersistedFlashStatus : public testing::Test {
 protected:
  EmulatedReaderSetup Reader() const {
    EmulatedReaderSetup reader;
    reader.persist = persist_;
    return reader;
  }

  TemporaryDirectory directory_;
  const std::string persist_ = directory_.File("reader.bin");
  const std::string statusFile_ = persist_ + ".status";
};

// A flash a run left unprotected is unprotected in the next; the persist file stays the storage.
TEST_F(PersistedFlashStatus, ProtectionTakenOffInOneRunIsOffInTheNext) {
  {
    auto first = MakeSystem({{Reader()}, 0});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->reader(0).Flash()->Protected()) << "without a status file";
    DeviceList list;
    ASSERT_TRUE(FindTheReader(*first, list));
    ASSERT_EQ(FlashSetProtection(first->ports().channel, list.records[0], 0), 1);
    EXPECT_EQ(ReadFile(statusFile_), StatusText(first->reader(0).Flash()->StatusRegister()));
    EXPECT_EQ(ReadFile(persist_), ReadWholeStorage(first->reader(0)));
    EXPECT_EQ(first->SavePersisted(), "");
  }
  auto second = MakeSystem({{Reader()}, 0});
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->reader(0).Flash()->Protected());
  DeviceList list;
  ASSERT_TRUE(FindTheReader(*second, list));
  ASSERT_EQ(FlashSetProtection(second->ports().channel, list.records[0], 1), 1);

  auto third = MakeSystem({{Reader()}, 0});
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->reader(0).Flash()->Protected());
}

// A status write whose power goes while the flash is busy with it leaves the status file as the
// flash was left: with the old bits for some seeds, the new ones for others.
TEST_F(PersistedFlashStatus, AStatusWriteCutShortLeavesTheFileAsTheFlash) {
  std::set<bool> protectedAfterTheCut;
  for (uint64_t seed = 0; seed < 8; ++seed) {
    SCOPED_TRACE(seed);
    std::filesystem::remove(persist_);
    std::filesystem::remove(statusFile_);
    auto system = MakeSystem({{Reader()}, 0});
    ASSERT_TRUE(system);
    DeviceList list;
    ASSERT_TRUE(FindTheReader(*system, list));
    const CommandChannel channel = system->ports().channel;
    ReaderController& reader = system->reader(0);
    ASSERT_EQ(FlashSetWriteEnable(channel, list.records[0], 1), 1);
    reader.CutPowerInsideCommand(reader.CommandsReceived() + 1, seed);
    const uint8_t unprotected[2] = {0, 0};
    EXPECT_EQ(FlashWriteStatus(channel, list.records[0], unprotected), 0);
    EXPECT_FALSE(reader.Powered());
    EXPECT_EQ(ReadFile(statusFile_), StatusText(reader.Flash()->StatusRegister()));
    protectedAfterTheCut.insert(reader.Flash()->Protected());
  }
  EXPECT_EQ(protectedAfterTheCut.size(), 2u);
}

TEST_F(PersistedFlashStatus, AStatusFileOfAnythingElseIsRefusedWithItsPath) {
  const std::string rule = "readers[0].persist: " + statusFile_ +
                           " does not hold a flash status: two lowercase hex digits of bits 2-7 "
                           "and a line break, e.g. \"9c\"";
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : {Case{"upper case", "9C\n"}, Case{"no line break", "9c"},
                        Case{"busy and latch bits", "9f\n"}, Case{"more", "9c\n\n"},
                        Case{"a word", "protected\n"}, Case{"empty", ""}}) {
    SCOPED_TRACE(c.name);
    WriteFile(statusFile_, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    EXPECT_EQ(EmulatedSystem::Create({{Reader()}, 0}).error, rule);
  }
  std::filesystem::remove(statusFile_);
  std::filesystem::create_directory(statusFile_);
  EXPECT_EQ(EmulatedSystem::Create({{Reader()}, 0}).error,
            "readers[0].persist: " + statusFile_ + " is not a readable file");
}

// A sector write cut short by the emulator file's fault: the persist file holds the written part,
// and the fault's seed decides how much that is.
TEST(PersistedReader, ASectorWriteCutInsideLeavesThePersistFileAsTheStorage) {
  TemporaryDirectory directory;
  std::set<std::vector<uint8_t>> storages;
  for (uint64_t seed : {1u, 2u}) {
    EmulatedReaderSetup reader = ReaderOf(2);
    reader.persist = directory.File("reader" + std::to_string(seed) + ".bin");
    reader.faults.push_back(
        {.opcode = kOpWriteSectors, .effect = FaultSetup::Effect::kPowerCutInside, .seed = seed});
    auto system = MakeSystem({{reader}, 0});
    ASSERT_TRUE(system);
    DeviceList list;
    ASSERT_TRUE(FindTheReader(*system, list));
    const std::vector<uint8_t> data(3 * 512, 0x42);
    EXPECT_EQ(WriteSectors(system->ports().channel, list.records[0], 100352, data.data(), 1536), 0);
    EXPECT_FALSE(system->reader(0).Powered());
    const std::vector<uint8_t> storage = ReadWholeStorage(system->reader(0));
    EXPECT_EQ(ReadFile(*reader.persist), storage);
    storages.insert(storage);
  }
  EXPECT_EQ(storages.size(), 2u);
}

TEST(EmulatedSystem, AStopFaultRunsTheSystemsStopAction) {
  EmulatedReaderSetup reader;
  reader.faults.push_back({.opcode = kOpIdentifyController, .effect = FaultSetup::Effect::kStop});
  auto system = MakeSystem({{reader}, 0});
  ASSERT_TRUE(system);
  int stops = 0;
  system->SetStopAction([&stops] { ++stops; });
  DeviceList list;
  EXPECT_TRUE(FindTheReader(*system, list));
  EXPECT_EQ(stops, 1);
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
