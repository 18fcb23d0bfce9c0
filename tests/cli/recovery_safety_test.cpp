// Recovery never hurts a reader: a journal only goes onto its own reader, backups are not lost,
// restore writes only what a reader may hold, and hints reach the reader they are about. Each
// case runs the tool's commands as a user would, on emulated readers whose flash is kept in
// files between the commands, with the records in a state directory of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/shell_words.h"
#include "cli_on_emulator.h"

namespace kq::cli {
namespace {

// One reader of an emulator file.
struct ReaderSpec {
  std::string serial;
  std::string persist;
  std::string faults = "[]";
  std::string firmware = "old";
  int row = 61;
};

std::string Readers(const std::vector<ReaderSpec>& readers) {
  std::string json = R"({"readers":[)";
  for (std::size_t i = 0; i < readers.size(); ++i) {
    const ReaderSpec& r = readers[i];
    json += std::string(i == 0 ? "" : ",") + R"({"chipType":1,"flash":{"row":)" +
            std::to_string(r.row) + R"(},"firmware":")" + r.firmware + R"(","serial":")" +
            r.serial + R"(","persist":")" + r.persist + R"(","faults":)" + r.faults + "}";
  }
  return json + "]}";
}

// The page programs of an update fail for good from the 150th SPI command on: the write stops
// half-way, after the reader's own block is down.
constexpr const char* kCutMidWrite = R"([{"opcode":"e7","after":150,"count":100000}])";
// The chip erase (the fourth SPI command of an update) is refused for good: nothing changes.
constexpr const char* kEraseRefused = R"([{"opcode":"e7","after":3,"count":100000}])";

class RecoverySafety : public CliOnEmulator {
 protected:
  Outcome Update(const std::string& readers, ReaderChoice choice = ReaderChoice::First(),
                 bool all = false) {
    CommandOptions options;
    options.assumeYes = true;
    options.choice = std::move(choice);
    options.all = all;
    return Run(readers, "update", options);
  }
  Outcome Restore(const std::string& readers, const std::string& file, bool force = false) {
    CommandOptions options;
    options.assumeYes = true;
    options.file = file;
    options.force = force;
    return Run(readers, "restore", options);
  }
  std::vector<std::string> LiveJournals() {
    std::vector<std::string> live;
    const fs::path journals = dir_ / "state" / "emulated" / "journals";
    if (!fs::exists(journals))
      return live;
    for (const auto& entry : fs::directory_iterator(journals)) {
      if (entry.path().extension() == ".journal")
        live.push_back(entry.path().filename().string());
    }
    return live;
  }
  bool WroteNothing() { return TraceText().find("\"cdb\":\"e7") == std::string::npos; }
  // The flash a clean update leaves on a reader of that serial number.
  std::string CleanFlash(const std::string& serial) {
    const std::string file = "clean-" + serial + ".bin";
    EXPECT_EQ(Update(Readers({{serial, file}})).exitStatus, kExitSuccess);
    const std::string flash = ReadText(dir_ / file);
    fs::remove(dir_ / file);
    return flash;
  }
  // The backups kept, newest first.
  std::vector<std::string> BackupFiles() {
    std::vector<std::string> files;
    const Outcome listed = Run(Readers({{"ANYREADER1", "any.bin"}}), "backups");
    EXPECT_EQ(listed.exitStatus, kExitSuccess) << listed.json.dump();
    for (const auto& backup : listed.json["backups"])
      files.push_back(backup["file"].get<std::string>());
    return files;
  }
};

// Two readers cut off during `update --all` and plugged back into each other's ports: nothing
// proves which journal is whose by port, so neither is applied by itself; chosen by the person,
// each reader gets its own identity back.
TEST_F(RecoverySafety, SwappedPortsAfterACutUpdateAllAreNeverGuessed) {
  const std::string cleanA = CleanFlash("SERIALAAAA");
  const std::string cleanB = CleanFlash("SERIALBBBB");
  fs::remove_all(dir_ / "state");
  ASSERT_EQ(Update(Readers({{"SERIALAAAA", "a.bin", kCutMidWrite},
                            {"SERIALBBBB", "b.bin", kCutMidWrite}}),
                   ReaderChoice::First(), /*all=*/true)
                .exitStatus,
            kExitFailed);
  ASSERT_EQ(LiveJournals().size(), 2u);

  const std::string swapped = Readers({{"SERIALBBBB", "b.bin"}, {"SERIALAAAA", "a.bin"}});
  const Outcome all = Update(swapped, ReaderChoice::First(), /*all=*/true);
  EXPECT_EQ(all.exitStatus, kExitFailed);
  for (const auto& reader : all.json["readers"]) {
    EXPECT_EQ(reader["messageId"], 549) << reader.dump();
    EXPECT_NE(reader["advice"].get<std::string>().find("--port"), std::string::npos);
  }
  EXPECT_TRUE(WroteNothing());

  // The ports as this platform's emulated computer names them (the first and the second).
  const nlohmann::json listed = Run(swapped, "list").json["readers"];
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  const std::string firstPort = listed[0]["usbLocation"].get<std::string>();
  const std::string secondPort = listed[1]["usbLocation"].get<std::string>();
  const Outcome unchosen = Update(swapped, ReaderChoice::Place(firstPort));
  EXPECT_EQ(unchosen.json["messageId"], 549);
  ASSERT_EQ(unchosen.json["candidates"].size(), 1u);
  EXPECT_EQ(unchosen.json["candidates"][0]["serial"], "SERIALBBBB");
  EXPECT_TRUE(WroteNothing());

  ReaderChoice first = ReaderChoice::Place(firstPort);
  first.journal = unchosen.json["candidates"][0]["journal"].get<std::string>();
  EXPECT_EQ(Update(swapped, first).exitStatus, kExitSuccess);
  const Outcome second = Update(swapped, ReaderChoice::Place(secondPort));
  ASSERT_EQ(second.json["candidates"].size(), 1u);
  ReaderChoice other = ReaderChoice::Place(secondPort);
  other.journal = second.json["candidates"][0]["journal"].get<std::string>();
  EXPECT_EQ(Update(swapped, other).exitStatus, kExitSuccess);
  EXPECT_EQ(ReadText(dir_ / "a.bin"), cleanA);
  EXPECT_EQ(ReadText(dir_ / "b.bin"), cleanB);
  EXPECT_TRUE(LiveJournals().empty());
}

// A blank reader in the port where another reader's update stopped gets nothing of that reader,
// and the journal stays for its own reader, which it finishes later.
TEST_F(RecoverySafety, ABlankReaderInAnotherReadersPortGetsNothing) {
  const std::string cleanA = CleanFlash("SERIALAAAA");
  fs::remove_all(dir_ / "state");
  ASSERT_EQ(Update(Readers({{"SERIALAAAA", "a.bin", kCutMidWrite}})).exitStatus, kExitFailed);
  const Outcome blank = Update(Readers({{"SERIALNEW1", "new.bin", "[]", "blank"}}));
  EXPECT_EQ(blank.json["messageId"], 527) << blank.json.dump();
  EXPECT_TRUE(WroteNothing());
  EXPECT_EQ(ReadText(dir_ / "new.bin"), std::string(ReadText(dir_ / "new.bin").size(), '\xff'));
  EXPECT_EQ(LiveJournals().size(), 1u);

  EXPECT_EQ(Update(Readers({{"SERIALAAAA", "a.bin"}})).exitStatus, kExitSuccess);
  EXPECT_EQ(ReadText(dir_ / "a.bin"), cleanA);
  EXPECT_TRUE(LiveJournals().empty());
}

// An erase refused for good changes nothing: the update's journal goes with it, so that no blank
// reader in that port ever meets it.
TEST_F(RecoverySafety, ARefusedEraseLeavesNoJournalBehind) {
  const Outcome refused = Update(Readers({{"SERIALAAAA", "a.bin", kEraseRefused}}));
  EXPECT_EQ(refused.json["messageId"], 420);
  EXPECT_TRUE(LiveJournals().empty());
  EXPECT_EQ(Run(Readers({{"SERIALAAAA", "a.bin"}}), "check").json["messageId"], 104);
  EXPECT_EQ(Update(Readers({{"SERIALNEW1", "new.bin", "[]", "blank"}})).json["messageId"], 527);
}

// Two readers that share a serial number keep a journal each; the one cut off is finished with
// its own block and the other is left as it is.
TEST_F(RecoverySafety, ReadersThatShareASerialNumberKeepTheirOwnJournals) {
  const std::string clean = CleanFlash("SAMESERIAL");
  fs::remove_all(dir_ / "state");
  const Outcome cut =
      Update(Readers({{"SAMESERIAL", "a.bin", kCutMidWrite}, {"SAMESERIAL", "b.bin"}}),
             ReaderChoice::First(), /*all=*/true);
  EXPECT_EQ(cut.exitStatus, kExitFailed);
  EXPECT_EQ(ReadText(dir_ / "b.bin"), clean);
  const Outcome finished = Update(Readers({{"SAMESERIAL", "a.bin"}, {"SAMESERIAL", "b.bin"}}),
                                  ReaderChoice::First(), /*all=*/true);
  EXPECT_EQ(finished.exitStatus, kExitSuccess) << finished.json.dump();
  EXPECT_EQ(ReadText(dir_ / "a.bin"), clean);
  EXPECT_EQ(ReadText(dir_ / "b.bin"), clean);
  EXPECT_TRUE(LiveJournals().empty());
}

// A --serial that several readers answer to names none of them.
TEST_F(RecoverySafety, ASerialNumberSeveralReadersAnswerToIsRefused) {
  const std::string readers = Readers({{"SAMESERIAL", "a.bin"}, {"SAMESERIAL", "b.bin"}});
  const Outcome refused = Update(readers, ReaderChoice::Serial("SAMESERIAL"));
  EXPECT_EQ(refused.exitStatus, kExitFailed);
  EXPECT_EQ(refused.json["readers"].size(), 2u);
  EXPECT_TRUE(WroteNothing());
}

// Restore: backups kept per reader are never pruned while being restored, and a restore cut off
// can be done again from the very file.
TEST_F(RecoverySafety, ACutRestoreOfTheOldestBackupIsRetriedFromIt) {
  const std::string reader = Readers({{"SERIALAAAA", "a.bin"}});
  ASSERT_EQ(Update(reader).exitStatus, kExitSuccess);
  ASSERT_EQ(BackupFiles().size(), 1u);
  const std::string oldFirmware = BackupFiles().front();
  // Each restore keeps what the reader held first: the backups pile up to the most kept.
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(Restore(reader, oldFirmware).exitStatus, kExitSuccess);
  std::vector<std::string> backups = BackupFiles();
  // The oldest but the first (which is kept for good) is the one pruning would take next.
  const std::string oldest = backups[backups.size() - 2];
  const std::string flashOfOldest = ReadText(oldest);
  const Outcome cut = Restore(Readers({{"SERIALAAAA", "a.bin", kCutMidWrite}}), oldest);
  EXPECT_EQ(cut.exitStatus, kExitFailed);
  backups = BackupFiles();
  ASSERT_NE(std::find(backups.begin(), backups.end(), oldest), backups.end());
  EXPECT_EQ(Restore(reader, oldest).exitStatus, kExitSuccess);
  EXPECT_EQ(ReadText(dir_ / "a.bin").substr(0, flashOfOldest.size()), flashOfOldest);
}

// Backups dated ahead (the clock was once wrong) never push the new one out: it is there before
// the erase.
TEST_F(RecoverySafety, BackupsDatedInTheFutureDoNotPushTheNewOneOut) {
  const std::string reader = Readers({{"SERIALAAAA", "a.bin"}});
  ASSERT_EQ(Update(reader).exitStatus, kExitSuccess);
  ASSERT_EQ(BackupFiles().size(), 1u);
  const std::string oldFirmware = BackupFiles().front();
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Restore(reader, oldFirmware).exitStatus, kExitSuccess);
  for (const std::string& file : BackupFiles())
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(24 * 365));
  const std::vector<std::string> before = BackupFiles();
  EXPECT_EQ(Update(reader).exitStatus, kExitSuccess);
  const std::vector<std::string> after = BackupFiles();
  const auto isNew = [&](const std::string& file) {
    return std::find(before.begin(), before.end(), file) == before.end();
  };
  EXPECT_EQ(std::count_if(after.begin(), after.end(), isNew), 1);
}

// Another reader's backup gives a reader that reader's identity: never without --force when
// nobody is asked.
TEST_F(RecoverySafety, AnotherReadersBackupNeedsForce) {
  ASSERT_EQ(Update(Readers({{"SERIALAAAA", "a.bin"}})).exitStatus, kExitSuccess);
  ASSERT_EQ(BackupFiles().size(), 1u);
  const std::string backupOfA = BackupFiles().front();
  const std::string readerB = Readers({{"SERIALBBBB", "b.bin"}});
  ASSERT_EQ(Update(readerB).exitStatus, kExitSuccess);
  const std::string flashOfB = ReadText(dir_ / "b.bin");
  const Outcome refused = Restore(readerB, backupOfA);
  EXPECT_EQ(refused.exitStatus, kExitFailed);
  EXPECT_EQ(refused.json["reason"], "another-identity") << refused.json.dump();
  EXPECT_EQ(ReadText(dir_ / "b.bin"), flashOfB);
  EXPECT_EQ(Restore(readerB, backupOfA, /*force=*/true).exitStatus, kExitSuccess);
  EXPECT_EQ(Run(readerB, "check").json["reader"]["serial"], "SERIALAAAA");
}

// A file is written back only when it is what a reader may hold: a dump damaged by one byte in
// its code, or one larger than the flash, is refused, and nothing is sent.
TEST_F(RecoverySafety, RestoreRefusesDamagedAndOversizedFiles) {
  const std::string small = Readers({{"SERIALAAAA", "a.bin", "[]", "old", 12}});  // 256 KiB
  ASSERT_EQ(Run(small, "dump", true, (dir_ / "dump.bin").string()).exitStatus, kExitSuccess);
  std::string dump = ReadText(dir_ / "dump.bin");
  std::string damaged = dump;
  damaged[40000] ^= 0x01;  // inside FW2
  // The same reader's image stretched past the flash: FW2 declared 300 KiB longer.
  std::string oversized = dump.substr(0, dump.size() - 512) + std::string(300 * 1024, '\0') +
                          dump.substr(dump.size() - 512);
  const int fw2Pages = ((uint8_t)dump[12] << 8 | (uint8_t)dump[13]) + 300 * 4;
  oversized[12] = static_cast<char>(fw2Pages >> 8);
  oversized[13] = static_cast<char>(fw2Pages & 0xFF);
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i)
    sum += static_cast<uint8_t>(oversized[i]);
  oversized[oversized.size() - 512 + 2] = static_cast<char>((sum >> 8) & 0xFF);
  oversized[oversized.size() - 512 + 3] = static_cast<char>(sum & 0xFF);
  const std::string before = ReadText(dir_ / "a.bin");
  for (const auto& [name, bytes, words] :
       {std::tuple{"damaged.bin", damaged, "neither the firmware"},
        std::tuple{"oversized.bin", oversized, "larger than this reader's flash"}}) {
    const Outcome refused = Restore(small, WriteFile(name, bytes));
    EXPECT_EQ(refused.exitStatus, kExitFailed) << name;
    EXPECT_NE(refused.json["message"].get<std::string>().find(words), std::string::npos)
        << refused.json.dump();
    EXPECT_TRUE(WroteNothing()) << name;
  }
  EXPECT_EQ(ReadText(dir_ / "a.bin"), before);
}

// Hints name the reader the way that reaches it still, with the options the user gave.
TEST_F(RecoverySafety, HintsReachTheSameReaderWithTheGivenOptions) {
  given_ = {"readers.json", (dir_ / "state").string()};
  const std::string readers =
      Readers({{"SERIALAAAA", "a.bin"}, {"SERIALBBBB", "b.bin", kCutMidWrite}});
  const Outcome failed = Update(readers, ReaderChoice::Serial("SERIALBBBB"));
  EXPECT_EQ(failed.json["messageId"], 514);
  const std::string advice = failed.json["advice"].get<std::string>();
  EXPECT_NE(advice.find("--emulate readers.json --state-dir"), std::string::npos) << advice;
  const std::string port = Run(readers, "list").json["readers"][1]["usbLocation"];
  EXPECT_NE(advice.find("--port " + ShellWord(port) + " update"), std::string::npos) << advice;
  EXPECT_EQ(advice.find("--serial"), std::string::npos) << "the serial reaches it no more";

  const Outcome check =
      Run(Readers({{"SERIALAAAA", "a.bin"}, {"SERIALBBBB", "b.bin"}}), "check", [] {
        CommandOptions options;
        options.choice = ReaderChoice::Index(1);
        return options;
      }());
  EXPECT_EQ(check.json["interrupted"], true) << check.json.dump();
}

}  // namespace
}  // namespace kq::cli
