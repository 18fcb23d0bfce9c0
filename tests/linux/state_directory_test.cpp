/*
 * Tests StateDirectory, a store of records kept in subfolders such as journals and backups under
 * one root, together with the functions that choose that root for a run. Each test builds its
 * store under a fresh TempDirectory, so no state carries over between tests. The tests cover
 * folder creation and permissions, record writes, reads, lists, renames and removals, refused
 * record names, links, folders others could write, and record locks. A store made with own=false
 * may read and test locks but never creates or writes anything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/state_directory.h"
#include "test_support.h"

namespace kq {
namespace {

namespace fs = std::filesystem;

// lstat reports a link's own mode rather than its target's, and the 07777 mask keeps the
// permission and special bits without the file type; a missing path gives 0, which fails any 0700
// comparison.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Copies the characters into the byte vector that Write takes and that Read results are compared
// against.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(StateDirectoryTest, KeepsRecordsInPrivateFoldersItMakes) {
  test::TempDirectory base;
  // Neither "state" nor the folder below it exists yet, so the first Write has to create both
  // before the mode checks further down can pass.
  const std::string root = base / "state/kq4806-fwupdate";  // ~/.local/state may be missing too
  StateDirectory store(root, geteuid(), /*own=*/true);

  // Write returns an empty string on success and an error text otherwise; the second Write to the
  // same name must replace the first, so Read then gives "two".
  ASSERT_EQ(store.Write(StateFolder::kJournals, "serial-A.journal", Bytes("one")), "");
  ASSERT_EQ(store.Write(StateFolder::kJournals, "serial-A.journal", Bytes("two")), "");
  EXPECT_EQ(store.Read(StateFolder::kJournals, "serial-A.journal"), Bytes("two"));
  EXPECT_EQ(store.List(StateFolder::kJournals), std::vector<std::string>{"serial-A.journal"});
  EXPECT_TRUE(store.List(StateFolder::kBackups).empty());
  // Folders must be exactly 0700, while for the record only the group and other bits are checked
  // (& 077), leaving the owner bits free.
  EXPECT_EQ(ModeOf(root), 0700u);
  EXPECT_EQ(ModeOf(root + "/journals"), 0700u);
  EXPECT_EQ(ModeOf(root + "/journals/serial-A.journal") & 077, 0u);
  // PathOf only joins root, folder and name; "x" names no existing record.
  EXPECT_EQ(store.PathOf(StateFolder::kJournals, "x"), root + "/journals/x");

  // After the rename and the removal nothing is listed, and the old name no longer reads.
  EXPECT_TRUE(store.Rename(StateFolder::kJournals, "serial-A.journal", "aside.refused"));
  EXPECT_TRUE(store.Remove(StateFolder::kJournals, "aside.refused"));
  EXPECT_TRUE(store.List(StateFolder::kJournals).empty());
  EXPECT_FALSE(store.Read(StateFolder::kJournals, "aside.refused"));
}

// A parent step, a leading dot, a slash, an empty name and a space are each refused: Write returns
// an error and Read returns nothing.
TEST(StateDirectoryTest, RefusesNamesThatCouldLeaveTheFolder) {
  test::TempDirectory base;
  StateDirectory store(base / "s", geteuid(), /*own=*/true);
  for (const char* name : {"../x", ".hidden", "a/b", "", "a b"}) {
    EXPECT_NE(store.Write(StateFolder::kBackups, name, Bytes("x")), "") << name;
    EXPECT_FALSE(store.Read(StateFolder::kBackups, name)) << name;
  }
}

TEST(StateDirectoryTest, FollowsNoLinkAndUsesNoFolderOthersCouldWrite) {
  test::TempDirectory base;
  const std::string elsewhere = base / "elsewhere";
  fs::create_directories(elsewhere);
  chmod(elsewhere.c_str(), 0700);

  // The folder itself is a link.
  const std::string linked = base / "linked";
  fs::create_directories(linked);
  chmod(linked.c_str(), 0700);
  // journals is a link to elsewhere inside an otherwise private root; the Write must fail and
  // elsewhere must stay empty, so nothing was created through the link.
  fs::create_directory_symlink(elsewhere, linked + "/journals");
  StateDirectory viaLink(linked, geteuid(), /*own=*/true);
  EXPECT_NE(viaLink.Write(StateFolder::kJournals, "a.journal", Bytes("x")), "");
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A record is a link: it is neither read nor listed.
  const std::string withLinkedRecord = base / "record";
  StateDirectory store(withLinkedRecord, geteuid(), /*own=*/true);
  ASSERT_EQ(store.Write(StateFolder::kJournals, "real.journal", Bytes("x")), "");
  // The link points at a real record in the same folder, yet it is still neither read nor listed.
  fs::create_symlink(withLinkedRecord + "/journals/real.journal",
                     withLinkedRecord + "/journals/link.journal");
  EXPECT_FALSE(store.Read(StateFolder::kJournals, "link.journal"));
  EXPECT_EQ(store.List(StateFolder::kJournals), std::vector<std::string>{"real.journal"});

  // A folder others may write.
  const std::string open = base / "open";
  fs::create_directories(open);
  // The folder belongs to this user but is 0777, and that alone makes Write refuse.
  chmod(open.c_str(), 0777);
  StateDirectory shared(open, geteuid(), /*own=*/true);
  EXPECT_NE(shared.Write(StateFolder::kBackups, "a.bin", Bytes("x")), "");
}

// A record's lock keeps out every other locker, this process's own included, and is seen from a
// run that only reads the folder; its holder leaves no lock file behind.
TEST(StateDirectoryTest, ALockKeepsOutEveryOtherLockerAndGoesWithItsHolder) {
  test::TempDirectory base;
  StateDirectory store(base / "s", geteuid(), /*own=*/true);
  // A second store on the same root that does not own it, used to see the lock from a run that
  // only reads.
  StateDirectory reader(base / "s", geteuid(), /*own=*/false);
  RecordLocking held = store.Lock(StateFolder::kJournals, "a.journal");
  ASSERT_TRUE(held.lock) << held.error;
  EXPECT_TRUE(store.Locked(StateFolder::kJournals, "a.journal"));
  EXPECT_TRUE(reader.Locked(StateFolder::kJournals, "a.journal"));
  EXPECT_FALSE(store.Locked(StateFolder::kJournals, "b.journal"));
  // The same object asking again fails with heldElsewhere set, so a lock excludes its own process
  // as well.
  const RecordLocking second = store.Lock(StateFolder::kJournals, "a.journal");
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_TRUE(store.List(StateFolder::kJournals).empty()) << "a lock is no record";
  // Resetting the handle releases the lock, and the journals folder is then empty, with no lock
  // file left behind.
  held.lock.reset();
  EXPECT_FALSE(store.Locked(StateFolder::kJournals, "a.journal"));
  EXPECT_TRUE(fs::is_empty(base / "s/journals"));
  EXPECT_TRUE(store.Lock(StateFolder::kJournals, "a.journal").lock);
  // Even with the lock free, a store made with own=false cannot take it.
  EXPECT_FALSE(reader.Lock(StateFolder::kJournals, "a.journal").lock) << "another's folder";
}

// A link where a record should be is listed as what it is, so that it can be reported, and is
// never read.
TEST(StateDirectoryTest, ALinkInPlaceOfARecordIsListedAsUnusable) {
  test::TempDirectory base;
  StateDirectory store(base / "s", geteuid(), /*own=*/true);
  ASSERT_EQ(store.Write(StateFolder::kJournals, "real.journal", Bytes("x")), "");
  fs::create_symlink(base / "s/journals/real.journal", base / "s/journals/link.journal");
  // Entries returns every name, links included, each with a usable flag; List returns only the
  // usable ones.
  const std::vector<RecordEntry> entries = store.Entries(StateFolder::kJournals);
  ASSERT_EQ(entries.size(), 2u);
  for (const RecordEntry& entry : entries)
    EXPECT_EQ(entry.usable, entry.name == "real.journal") << entry.name;
  EXPECT_EQ(store.List(StateFolder::kJournals), std::vector<std::string>{"real.journal"});
  EXPECT_FALSE(store.Read(StateFolder::kJournals, "link.journal"));
}

TEST(StateDirectoryTest, AnotherUsersDirectoryIsNeverCreatedOnTheirBehalf) {
  test::TempDirectory base;
  // The root does not exist: List gives nothing, Write fails, and neither folder is created.
  StateDirectory searched(base / "user/state", geteuid(), /*own=*/false);
  EXPECT_TRUE(searched.List(StateFolder::kJournals).empty());
  EXPECT_NE(searched.Write(StateFolder::kJournals, "a.journal", Bytes("x")), "");
  EXPECT_FALSE(fs::exists(base / "user"));
}

TEST(StateDirectoryTest, WhereARunKeepsItsState) {
  // uid 0 gets the /var/lib folder whatever the other two arguments say; uid 1000 gets the second
  // argument with its trailing slash dropped, and falls back to home/.local/state when that
  // argument is relative or null.
  EXPECT_EQ(DefaultStateDirectory(0, "/home/u/.state", "/home/u"), "/var/lib/kq4806-fwupdate");
  EXPECT_EQ(DefaultStateDirectory(1000, "/home/u/.state/", "/home/u"),
            "/home/u/.state/kq4806-fwupdate");
  // A relative XDG_STATE_HOME is not a place: the default under the home stands.
  EXPECT_EQ(DefaultStateDirectory(1000, "state", "/home/u"),
            "/home/u/.local/state/kq4806-fwupdate");
  EXPECT_EQ(DefaultStateDirectory(1000, nullptr, "/home/u"),
            "/home/u/.local/state/kq4806-fwupdate");

  // Only euid 0 can give a folder, and here none does: a second argument of "0" or "12x", or a
  // missing second argument with "0" as the third, all give nothing.
  EXPECT_FALSE(InvokingUserStateDirectory(1000, "1000", nullptr));  // not a run as root
  EXPECT_FALSE(InvokingUserStateDirectory(0, nullptr, nullptr));
  EXPECT_FALSE(InvokingUserStateDirectory(0, "0", nullptr));
  EXPECT_FALSE(InvokingUserStateDirectory(0, "12x", nullptr));
  const auto root = InvokingUserStateDirectory(0, nullptr, "0");
  EXPECT_FALSE(root);
}

}  // namespace
}  // namespace kq
