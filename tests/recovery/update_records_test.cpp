#include <gtest/gtest.h>

#include <string>

#include "emulator/memory_state_store.h"
#include "image/default_config_block.h"
#include "recovery/update_records.h"

namespace kq {
namespace {

using namespace std::chrono_literals;

// A clock that the test moves: every record gets a time of its own.
class TestTime {
 public:
  WallTime operator()() {
    now_ += 1s;
    return now_;
  }

 private:
  WallTime now_ = WallTime{} + 24h * 20000;
};

ReaderIdentity Reader(std::string serial, std::string location) {
  ReaderIdentity reader;
  reader.usbInstanceId = "usb/" + location;
  reader.usbLocation = std::move(location);
  reader.vendorId = 0xE61D;
  reader.productId = 0x4806;
  reader.serial = std::move(serial);
  reader.diskPath = "/dev/sg1";
  return reader;
}

// The built-in block's serial: every reader with a blank configuration block presents it.
const std::string kBuiltInSerial = "QUINTRELMP000000001";

UpdateJournal JournalOf(const ReaderIdentity& reader, uint8_t mark) {
  UpdateJournal journal;
  journal.reader = reader;
  journal.config = DefaultConfigBlock();
  journal.config[300] = mark;  // tells the journals apart
  journal.writeLength = 67584;
  return journal;
}

class UpdateRecordsTest : public ::testing::Test {
 protected:
  MemoryStateStore own{"own"};
  MemoryStateStore usersStore{"user"};
  UpdateRecords records{own, {&usersStore}, TestTime()};
};

TEST_F(UpdateRecordsTest, AReaderWithItsOwnSerialIsFoundWhereverItIsPlugged) {
  ASSERT_TRUE(records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1)).journal);
  ASSERT_TRUE(records.WriteJournal(JournalOf(Reader("SERIAL-B", "1-3"), 2)).journal);

  const JournalSearch moved = records.FindJournal(Reader("SERIAL-A", "3-1"));
  ASSERT_TRUE(moved.match);
  EXPECT_EQ(moved.match->journal.config[300], 1);
  // Another reader in A's old place is not A.
  EXPECT_FALSE(records.FindJournal(Reader("SERIAL-C", "1-2")).match);
}

TEST_F(UpdateRecordsTest, AReaderWithTheBuiltInIdentityIsFoundByItsPlaceOnly) {
  ASSERT_TRUE(records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1)).journal);
  ASSERT_TRUE(records.WriteJournal(JournalOf(Reader("SERIAL-B", "1-3"), 2)).journal);

  const JournalSearch blankAtTwo = records.FindJournal(Reader(kBuiltInSerial, "1-2"));
  ASSERT_TRUE(blankAtTwo.match);
  EXPECT_EQ(blankAtTwo.match->journal.config[300], 1);
  const JournalSearch noSerialAtThree = records.FindJournal(Reader("", "1-3"));
  ASSERT_TRUE(noSerialAtThree.match);
  EXPECT_EQ(noSerialAtThree.match->journal.config[300], 2);
  EXPECT_FALSE(records.FindJournal(Reader(kBuiltInSerial, "1-4")).match);
}

TEST_F(UpdateRecordsTest, TwoJournalsOfOnePlaceAreAppliedToNoBlankReader) {
  ASSERT_TRUE(records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1)).journal);
  // Reader B was updated at the same place before, by a run as the user.
  UpdateRecords usersRecords(usersStore, {}, TestTime());
  ASSERT_TRUE(usersRecords.WriteJournal(JournalOf(Reader("SERIAL-B", "1-2"), 2)).journal);

  const JournalSearch search = records.FindJournal(Reader(kBuiltInSerial, "1-2"));
  EXPECT_FALSE(search.match);
  EXPECT_TRUE(search.ambiguous);
  // Each reader that still presents its serial number finds its own, in either store.
  EXPECT_EQ(records.FindJournal(Reader("SERIAL-B", "1-2")).match->journal.config[300], 2);
}

TEST_F(UpdateRecordsTest, ANewJournalReplacesTheOlderOnesOfTheSameReader) {
  UpdateRecords usersRecords(usersStore, {}, TestTime());
  ASSERT_TRUE(usersRecords.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1)).journal);
  const JournalWrite written = records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-5"), 2));
  ASSERT_TRUE(written.journal) << written.error;
  EXPECT_TRUE(usersStore.List(StateFolder::kJournals).empty());
  EXPECT_EQ(records.FindJournal(Reader("SERIAL-A", "1-2")).match->journal.config[300], 2);

  EXPECT_TRUE(records.RemoveJournal(*written.journal));
  EXPECT_FALSE(records.FindJournal(Reader("SERIAL-A", "1-5")).match);
}

TEST_F(UpdateRecordsTest, AResumedJournalKeepsItsBlocksAndTakesTheReadersNewPlace) {
  const JournalWrite first = records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  ASSERT_TRUE(first.journal);
  const JournalWrite again = records.RewriteJournal(*first.journal, Reader(kBuiltInSerial, "1-2"));
  ASSERT_TRUE(again.journal) << again.error;
  EXPECT_EQ(again.journal->name, first.journal->name);
  const JournalSearch found = records.FindJournal(Reader(kBuiltInSerial, "1-2"));
  ASSERT_TRUE(found.match);
  EXPECT_EQ(found.match->journal.reader.serial, "SERIAL-A");
  EXPECT_EQ(found.match->journal.config, first.journal->journal.config);
}

TEST_F(UpdateRecordsTest, DamagedJournalsAreKeptAsideAndNeverApplied) {
  const JournalWrite written = records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  ASSERT_TRUE(written.journal);
  std::vector<uint8_t> bytes = *own.Read(StateFolder::kJournals, written.journal->name);
  bytes.resize(bytes.size() / 2);  // cut off half-way, as a disk full would leave a copy
  ASSERT_EQ(own.Write(StateFolder::kJournals, written.journal->name, bytes), "");
  ASSERT_EQ(
      own.Write(StateFolder::kJournals, "foreign.journal", std::vector<uint8_t>{'h', 'i', '\n'}),
      "");

  const JournalSearch search = records.FindJournal(Reader("SERIAL-A", "1-2"));
  EXPECT_FALSE(search.match);
  ASSERT_EQ(search.refused.size(), 2u);
  for (const std::string& name : own.List(StateFolder::kJournals))
    EXPECT_TRUE(name.ends_with(".refused")) << name;
  // Once aside, they are not met again.
  EXPECT_TRUE(records.FindJournal(Reader("SERIAL-A", "1-2")).refused.empty());
}

TEST_F(UpdateRecordsTest, AJournalThatCannotBeWrittenSaysWhy) {
  own.FailWrites("no space left");
  const JournalWrite written = records.WriteJournal(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  EXPECT_FALSE(written.journal);
  EXPECT_EQ(written.error, "no space left");
}

std::vector<uint8_t> ImageWithSerialMark(uint8_t mark) {
  std::vector<uint8_t> image(DefaultConfigBlock().begin(), DefaultConfigBlock().end());
  image.resize(1024, mark);
  return image;
}

TEST_F(UpdateRecordsTest, BackupsAreNamedBySerialAndTimeAndTheOldestGoFirst) {
  std::string error;
  std::vector<std::string> paths;
  for (uint8_t mark = 0; mark < kBackupsPerReader + 2; ++mark) {
    const auto path = records.SaveBackup(ImageWithSerialMark(mark), error);
    ASSERT_TRUE(path) << error;
    paths.push_back(*path);
  }
  const std::vector<BackupRecord> backups = records.Backups();
  ASSERT_EQ(backups.size(), kBackupsPerReader);
  EXPECT_EQ(backups.front().path, paths.back());  // newest first
  EXPECT_EQ(backups.front().bytes, ImageWithSerialMark(kBackupsPerReader + 1));
  EXPECT_TRUE(backups.front().name.starts_with(kBuiltInSerial + "-"));
  EXPECT_EQ(backups.front().created.size(), std::string("2024-10-04T00:00:07Z").size());
  EXPECT_EQ(backups.back().bytes, ImageWithSerialMark(2));
}

}  // namespace
}  // namespace kq
