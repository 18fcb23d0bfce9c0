#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "emulator/memory_state_store.h"
#include "records_test_support.h"
#include "recovery/journal_store.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

using namespace test;

class JournalStoreTest : public ::testing::Test {
 protected:
  MemoryStateStore own{"own"};
  MemoryStateStore usersStore{"user", /*writable=*/false};
  JournalStore journals{own, {&usersStore}, TestTime()};

  std::vector<FoundJournal> All() {
    std::vector<RecordNote> refused;
    auto found = journals.Journals(refused);
    EXPECT_TRUE(refused.empty());
    return found;
  }
};

// Two readers of one serial number (or with the built-in one) each keep a journal of their own:
// no write replaces or removes another's.
TEST_F(JournalStoreTest, EveryJournalIsAFileOfItsOwnAndOnlyTheFinishedOneGoes) {
  const JournalWrite first = journals.Start(JournalOf(Reader("SAME", "1-2"), 1));
  const JournalWrite second = journals.Start(JournalOf(Reader("SAME", "1-3"), 2));
  const JournalWrite builtIn = journals.Start(JournalOf(Reader(kBuiltInSerial, "1-2"), 3));
  ASSERT_TRUE(first.journal && second.journal && builtIn.journal);
  EXPECT_NE(first.journal->name, second.journal->name);
  EXPECT_NE(first.journal->journal.id, second.journal->journal.id);
  EXPECT_TRUE(IsJournalId(first.journal->journal.id));
  EXPECT_EQ(All().size(), 3u);

  EXPECT_TRUE(journals.Finish(*second.journal));
  const auto left = All();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const FoundJournal& f) {
    return f.journal.id == second.journal->journal.id;
  }));
}

TEST_F(JournalStoreTest, ACreatedRecordNeverReplacesOneOfTheSameName) {
  const std::vector<uint8_t> bytes = {'a'};
  ASSERT_TRUE(own.Create(StateFolder::kJournals, "x.journal", bytes).created);
  const RecordCreation again = own.Create(StateFolder::kJournals, "x.journal", {});
  EXPECT_FALSE(again.created);
  EXPECT_TRUE(again.nameTaken);
  EXPECT_EQ(own.Read(StateFolder::kJournals, "x.journal"), bytes);
}

TEST_F(JournalStoreTest, AdvanceAndResumeKeepTheBlocksAndTheName) {
  JournalWrite started = journals.Start(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  ASSERT_TRUE(started.journal);
  EXPECT_EQ(started.journal->journal.stage, JournalStage::kPrepared);
  const JournalWrite advanced = journals.Advance(*started.journal, JournalStage::kIdentity);
  ASSERT_TRUE(advanced.journal) << advanced.error;
  EXPECT_EQ(All().front().journal.stage, JournalStage::kIdentity);
  // Its writer still holds it: nobody else takes it over meanwhile.
  EXPECT_TRUE(journals.InUse(*advanced.journal));
  EXPECT_TRUE(
      journals.Resume(*advanced.journal, Reader(kBuiltInSerial, "2-1"), SpiHardware()).inUse);
  started.lock.reset();
  EXPECT_FALSE(journals.InUse(*advanced.journal));

  const JournalWrite resumed =
      journals.Resume(*advanced.journal, Reader(kBuiltInSerial, "2-1"), SpiHardware());
  ASSERT_TRUE(resumed.journal) << resumed.error;
  EXPECT_EQ(resumed.journal->name, started.journal->name);
  const FoundJournal found = All().front();
  EXPECT_EQ(found.journal.stage, JournalStage::kPrepared) << "the resumed write erases again";
  EXPECT_EQ(found.journal.reader.usbLocation, "2-1");
  EXPECT_EQ(found.journal.reader.serial, "SERIAL-A");
  EXPECT_EQ(found.journal.config, started.journal->journal.config);
}

// Another user's folder is only read: a journal found there is carried on in this run's own
// store, and the original is settled here, never touched there.
TEST_F(JournalStoreTest, AJournalOfAnotherUsersFolderIsCopiedAndSettledNeverWritten) {
  UpdateJournal planted = JournalOf(Reader("SERIAL-U", "1-4"), 9);
  planted.id = "0badc0de";
  const std::string text = FormatJournal(planted);
  usersStore.Plant(StateFolder::kJournals, "planted.journal",
                   std::vector<uint8_t>(text.begin(), text.end()));
  const auto before = All();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_FALSE(before.front().trusted);

  const JournalWrite resumed =
      journals.Resume(before.front(), Reader(kBuiltInSerial, "1-4"), SpiHardware());
  ASSERT_TRUE(resumed.journal) << resumed.error;
  EXPECT_TRUE(resumed.journal->trusted);
  EXPECT_NE(resumed.journal->journal.id, "0badc0de");
  EXPECT_EQ(usersStore.Read(StateFolder::kJournals, "planted.journal"),
            std::vector<uint8_t>(text.begin(), text.end()));
  const auto after = All();
  ASSERT_EQ(after.size(), 1u) << "the settled original is not met again";
  EXPECT_TRUE(after.front().trusted);

  EXPECT_NE(usersStore.Write(StateFolder::kJournals, "x.journal", {}), "");
  EXPECT_FALSE(usersStore.Remove(StateFolder::kJournals, "planted.journal"));
}

TEST_F(JournalStoreTest, DamagedUnsignedAndForeignJournalsAreSetAsideAndNeverApplied) {
  const JournalWrite written = journals.Start(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  ASSERT_TRUE(written.journal);
  std::vector<uint8_t> bytes = *own.Read(StateFolder::kJournals, written.journal->name);
  bytes.resize(bytes.size() / 2);  // cut off half-way, as a disk full would leave a copy
  own.Plant(StateFolder::kJournals, written.journal->name, bytes);
  own.Plant(StateFolder::kJournals, "foreign.journal", std::vector<uint8_t>{'h', 'i', '\n'});
  UpdateJournal unsignedBlock = JournalOf(Reader("SERIAL-B", "1-3"), 2);
  unsignedBlock.id = "12345678";
  unsignedBlock.config[0] = unsignedBlock.config[1] = 0xFF;
  const std::string text = FormatJournal(unsignedBlock);
  own.Plant(StateFolder::kJournals, "unsigned.journal",
            std::vector<uint8_t>(text.begin(), text.end()));

  std::vector<RecordNote> refused;
  EXPECT_TRUE(journals.Journals(refused).empty());
  ASSERT_EQ(refused.size(), 3u);
  for (const std::string& name : own.List(StateFolder::kJournals))
    EXPECT_TRUE(name.ends_with(".refused")) << name;
  // Once aside, they are not met again.
  EXPECT_TRUE(All().empty());
}

TEST_F(JournalStoreTest, RetiredAndRefusedJournalsGoOnceTheirTimeIsUp) {
  const JournalWrite written = journals.Start(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  ASSERT_TRUE(written.journal);
  journals.Retire(*written.journal);
  EXPECT_TRUE(All().empty());
  ASSERT_EQ(own.List(StateFolder::kJournals).size(), 1u) << "kept for a person to look at";
  journals.CleanUp();
  EXPECT_EQ(own.List(StateFolder::kJournals).size(), 1u) << "still young";

  const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
  const std::string name = own.List(StateFolder::kJournals).front();
  own.Plant(StateFolder::kJournals, name, *own.Read(StateFolder::kJournals, name), longAgo);
  JournalStore later{own, {}, [] { return std::chrono::system_clock::now(); }};
  later.CleanUp();
  EXPECT_TRUE(own.List(StateFolder::kJournals).empty());
}

TEST_F(JournalStoreTest, AJournalThatCannotBeWrittenSaysWhy) {
  own.FailWrites("no space left");
  const JournalWrite written = journals.Start(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  EXPECT_FALSE(written.journal);
  EXPECT_EQ(written.error, "no space left");
}

// A restore writes an image nothing else could bring back: it is kept beside its journal, read
// back only whole, and goes with the journal.
TEST_F(JournalStoreTest, ARestoresImageIsKeptBesideItsJournalAndGoesWithIt) {
  const std::vector<uint8_t> image(4096, 0x5A);
  UpdateJournal restore = JournalOf(Reader("SERIAL-A", "1-2"), 1);
  restore.kind = std::string(kJournalKindRestore);
  restore.writeLength = static_cast<uint32_t>(image.size());
  restore.imageSha256 = Sha256Hex(image);
  JournalWrite written = journals.Start(restore, image);
  ASSERT_TRUE(written.journal) << written.error;
  EXPECT_EQ(journals.KeptImage(*written.journal), image);

  const std::string imageName =
      written.journal->name.substr(0,
                                   written.journal->name.size() - std::string(".journal").size()) +
      ".image";
  std::vector<uint8_t> damaged = image;
  damaged[100] ^= 1;
  own.Plant(StateFolder::kJournals, imageName, damaged);
  EXPECT_FALSE(journals.KeptImage(*written.journal)) << "a damaged image is no image";
  own.Plant(StateFolder::kJournals, imageName, image);

  written.lock.reset();
  journals.Finish(*written.journal);
  EXPECT_TRUE(own.List(StateFolder::kJournals).empty());

  // An image whose journal never got written (the run was cut between the two) goes after a day.
  own.Plant(StateFolder::kJournals, "20240101T000000Z-0badf00d.image", image,
            std::chrono::system_clock::now() - std::chrono::hours(48));
  JournalStore later{own, {}, [] { return std::chrono::system_clock::now(); }};
  later.CleanUp();
  EXPECT_TRUE(own.List(StateFolder::kJournals).empty());
}

// A journal is locked before it exists and for as long as its writer holds it: another run over
// the same folder, and another thread of this one, find it in use and cannot take it over.
TEST_F(JournalStoreTest, AWritersJournalIsInUseForEveryoneElse) {
  JournalWrite written = journals.Start(JournalOf(Reader("SERIAL-A", "1-2"), 1));
  ASSERT_TRUE(written.journal && written.lock);
  JournalStore anotherRun{own, {}, TestTime()};
  std::vector<RecordNote> notes;
  const std::vector<FoundJournal> seen = anotherRun.Journals(notes);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(anotherRun.InUse(seen.front()));
  bool takenOverByAnotherThread = true;
  std::thread([&] {
    takenOverByAnotherThread =
        anotherRun.Resume(seen.front(), Reader(kBuiltInSerial, "1-2"), SpiHardware())
            .journal.has_value();
  }).join();
  EXPECT_FALSE(takenOverByAnotherThread);
  written.lock.reset();
  EXPECT_FALSE(anotherRun.InUse(seen.front()));
  EXPECT_TRUE(
      anotherRun.Resume(seen.front(), Reader(kBuiltInSerial, "1-2"), SpiHardware()).journal);
}

}  // namespace
}  // namespace kq
