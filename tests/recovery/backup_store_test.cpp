#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "emulator/memory_state_store.h"
#include "records_test_support.h"
#include "recovery/backup_store.h"
#include "recovery/record_retention.h"

namespace kq {
namespace {

using namespace test;

std::vector<uint8_t> ImageWithMark(uint8_t mark) {
  std::vector<uint8_t> image(DefaultConfigBlock().begin(), DefaultConfigBlock().end());
  image.resize(2048, mark);
  return image;
}

BackupOwner Owner(std::string serial, std::string place) {
  return {std::move(serial), std::move(place), SpiHardware(), "201712070001", "201712070001"};
}

class BackupStoreTest : public ::testing::Test {
 protected:
  MemoryStateStore own{"own"};
  MemoryStateStore usersStore{"user", /*writable=*/false};
  BackupStore backups{own, {&usersStore}, TestTime()};

  std::string Save(uint8_t mark, const BackupOwner& owner, const std::string& keep = {}) {
    const BackupSave saved = backups.Save(ImageWithMark(mark), owner, keep);
    EXPECT_TRUE(saved.path) << saved.error;
    return saved.path.value_or("");
  }
  std::vector<std::string> PathsOf(const std::string& serial) {
    std::vector<std::string> paths;
    for (const BackupRecord& backup : backups.List()) {
      if (backup.serial == serial)
        paths.push_back(backup.path);
    }
    return paths;
  }
};

// The first backup of a reader stays for good; of the others the newest few stay.
TEST_F(BackupStoreTest, TheFirstAndTheNewestOfEachReaderAreKept) {
  std::vector<std::string> paths;
  for (uint8_t mark = 0; mark < kBackupsPerReader + 3; ++mark)
    paths.push_back(Save(mark, Owner("SERIAL-A", "1-2")));
  const std::vector<std::string> kept = PathsOf("SERIAL-A");
  ASSERT_EQ(kept.size(), kBackupsPerReader + 1);
  EXPECT_EQ(kept.front(), paths.back()) << "newest first";
  EXPECT_EQ(kept.back(), paths.front()) << "the first is kept";
  const std::vector<BackupRecord> listed = backups.List();
  EXPECT_TRUE(listed.back().description->first);
  EXPECT_EQ(listed.front().description->fw2Version, "201712070001");
}

// Readers are told apart by serial number, place and flash together: a reader that shares a
// serial number (the built-in one of blank readers, say) never evicts another's backups.
TEST_F(BackupStoreTest, ReadersThatShareASerialNumberKeepTheirBackupsApart) {
  const std::string onlyOne = Save(1, Owner(kBuiltInSerial, "1-2"));
  for (uint8_t mark = 0; mark < kBackupsPerReader + 3; ++mark)
    Save(mark, Owner(kBuiltInSerial, "1-3"));
  const auto all = PathsOf(kBuiltInSerial);
  EXPECT_NE(std::find(all.begin(), all.end(), onlyOne), all.end());
}

// Written the same second by two readers of one serial number, and with a clock once ahead:
// unique names, and the one just written is never the one pruned.
TEST_F(BackupStoreTest, NoBackupIsOverwrittenAndTheNewOneSurvivesAClockOnceAhead) {
  MemoryStateStore store{"store"};
  const auto fixed = std::chrono::system_clock::now();
  BackupStore sameSecond{store, {}, [fixed] { return fixed; }};
  const BackupSave a = sameSecond.Save(ImageWithMark(1), Owner("S", "1-2"));
  const BackupSave b = sameSecond.Save(ImageWithMark(2), Owner("S", "1-3"));
  ASSERT_TRUE(a.path && b.path);
  EXPECT_NE(*a.path, *b.path);

  // Five backups dated a year ahead, then one now.
  const auto ahead = fixed + std::chrono::hours(24 * 365);
  for (uint8_t mark = 0; mark < kBackupsPerReader; ++mark) {
    const BackupSave saved = sameSecond.Save(ImageWithMark(mark), Owner("S", "1-2"));
    ASSERT_TRUE(saved.path);
    const std::string name = saved.path->substr(saved.path->rfind('/') + 1);
    store.Plant(StateFolder::kBackups, name, *store.Read(StateFolder::kBackups, name), ahead);
  }
  const BackupSave now = sameSecond.Save(ImageWithMark(9), Owner("S", "1-2"));
  ASSERT_TRUE(now.path) << now.error;
  const auto listed = sameSecond.List();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                          [&](const BackupRecord& r) { return r.path == *now.path; }));
}

// A restore of the oldest backup takes a backup first: that never prunes the file being
// restored, so that a cut restore can be retried from it.
TEST_F(BackupStoreTest, TheBackupBeingRestoredIsNeverPruned) {
  std::vector<std::string> paths;
  for (uint8_t mark = 0; mark < kBackupsPerReader + 1; ++mark)
    paths.push_back(Save(mark, Owner("SERIAL-A", "1-2")));
  const std::string oldestButFirst = paths[1];
  for (uint8_t mark = 0; mark < 3; ++mark)
    Save(mark, Owner("SERIAL-A", "1-2"), oldestButFirst);
  const auto kept = PathsOf("SERIAL-A");
  EXPECT_NE(std::find(kept.begin(), kept.end(), oldestButFirst), kept.end());
}

TEST_F(BackupStoreTest, ABackupWhoseBytesChangedIsFoundDamaged) {
  const std::string path = Save(1, Owner("SERIAL-A", "1-2"));
  const auto found = backups.Find(path);
  ASSERT_TRUE(found);
  EXPECT_EQ(backups.Check(*found), BackupIntegrity::kIntact);
  std::vector<uint8_t> bytes = *own.Read(StateFolder::kBackups, found->name);
  bytes[1500] ^= 0x01;
  own.Plant(StateFolder::kBackups, found->name, bytes);
  EXPECT_EQ(backups.Check(*backups.Find(path)), BackupIntegrity::kDamaged);
  EXPECT_TRUE(backups.HoldsSections(found->description->sectionsSha256));
}

// Backups of the earlier version (named by serial and time, without a description) are listed
// and never pruned nor cleaned; descriptions without a file and files a cut-off save left
// undescribed go after a while.
TEST_F(BackupStoreTest, EarlierBackupsStayAndLeftoversGo) {
  const WallTime longAgo = WallTime{} + std::chrono::hours(24 * 19000);  // before the test's clock
  own.Plant(StateFolder::kBackups, "SERIAL-A-20241004T000007Z.bin", ImageWithMark(1), longAgo);
  own.Plant(StateFolder::kBackups, "20241004T000007Z-0000abcd.bin", ImageWithMark(2), longAgo);
  own.Plant(StateFolder::kBackups, "20241004T000008Z-0000abce.meta", ImageWithMark(3), longAgo);
  for (uint8_t mark = 0; mark < kBackupsPerReader + 2; ++mark)
    Save(mark, Owner("SERIAL-A", "1-2"));
  backups.CleanUp();
  const auto names = own.List(StateFolder::kBackups);
  EXPECT_NE(std::find(names.begin(), names.end(), "SERIAL-A-20241004T000007Z.bin"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "20241004T000007Z-0000abcd.bin"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "20241004T000008Z-0000abce.meta"), names.end());
  const auto listed = backups.List();
  const auto earlier = std::find_if(listed.begin(), listed.end(), [](const BackupRecord& r) {
    return r.name == "SERIAL-A-20241004T000007Z.bin";
  });
  ASSERT_NE(earlier, listed.end());
  EXPECT_EQ(earlier->created, "2024-10-04T00:00:07Z");
  EXPECT_EQ(earlier->serial, "SERIAL-A");
  EXPECT_EQ(backups.Check(*earlier), BackupIntegrity::kUnchecked);
}

TEST_F(BackupStoreTest, ABackupThatCannotBeKeptSaysWhy) {
  own.FailWrites("no space left");
  const BackupSave saved = backups.Save(ImageWithMark(1), Owner("SERIAL-A", "1-2"));
  EXPECT_FALSE(saved.path);
  EXPECT_EQ(saved.error, "no space left");
}

}  // namespace
}  // namespace kq
