/*
 * Runs the tool's commands end to end through the CliOnEmulator fixture. Each Run builds emulated
 * ports from a readers JSON, runs one command (or RunUpdateAll when options.all is set) and
 * returns its Outcome. Readers given a persist file keep their flash in that file under the test
 * directory, so later Runs in the same test see what earlier updates, restores or dumps left.
 * Assertions read the JSON result, the exit status, the `next` hint, the persisted bytes and,
 * through TraceText, which commands reached a reader. RealTrace's line format and the failure
 * wording table are also tested directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/commands.h"
#include "cli/failure_words.h"
#include "cli/reader_description.h"
#include "cli/real_trace.h"
#include "cli_on_emulator.h"
#include "res/embedded_resources.h"

namespace kq::cli {
namespace {

// Takes the object by value, so erasing the key leaves the caller's JSON as it was. This lets a
// test compare the rest of a result exactly while it checks the `reader` part on its own.
nlohmann::json Without(nlohmann::json object, const char* key) {
  object.erase(key);
  return object;
}

// One chipType 1 reader (listed as SPI storage) with firmware "old". Its flash is persisted to
// r0.bin, so several Runs in one test share the same flash contents.
constexpr const char* kOldReader =
    R"({"readers":[{"chipType":1,"flash":{"row":61},"firmware":"old","persist":"r0.bin"}]})";

// The first check offers the update (104), with the device's FW2 older than the image's. The
// update then writes 67584 bytes. A fresh Run on the same r0.bin reports 105 and turns the next
// update into "up-to-date", which shows the write lasted beyond its own run.
TEST_F(CliOnEmulator, CheckUpdateAndCheckAgainAcrossRuns) {
  const Outcome check = Run(kOldReader, "check");
  EXPECT_EQ(check.exitStatus, kExitSuccess);
  EXPECT_EQ(check.json["updateOffered"], true);
  EXPECT_EQ(check.json["messageId"], 104);
  EXPECT_EQ(check.json["device"]["fw2Version"], "201712070001");
  EXPECT_EQ(check.json["image"]["fw2Version"], "201805010001");
  EXPECT_EQ(check.json["progress"], nlohmann::json({0, 10, 30, 55, 80, 100}));

  const Outcome update = Run(kOldReader, "update");
  EXPECT_EQ(update.exitStatus, kExitSuccess);
  EXPECT_EQ(update.json["reader"]["index"], 0);
  EXPECT_EQ(update.json["reader"]["serial"], "QUINTRELMP000000001");
  // The reader part is stripped and checked above, so everything else in the result must match
  // exactly, including the message text.
  EXPECT_EQ(Without(update.json, "reader"),
            nlohmann::json({{"result", "updated"},
                            {"messageId", 528},
                            {"message", "アップデート完了"},
                            {"writeLength", 67584},
                            {"progress", {0, 10, 40, 50, 60, 70, 80}}}));

  // A separate Run that rebuilds the ports from the same JSON, so only the persisted flash carries
  // the update over.
  const Outcome again = Run(kOldReader, "check");
  EXPECT_EQ(again.json["messageId"], 105);
  EXPECT_EQ(again.json["updateOffered"], false);
  const Outcome noUpdate = Run(kOldReader, "update");
  EXPECT_EQ(noUpdate.exitStatus, kExitSuccess);
  EXPECT_EQ(Without(noUpdate.json, "reader"),
            nlohmann::json({{"result", "up-to-date"},
                            {"messageId", 105},
                            {"message", "The FW in the device is the latest version."}}));
}

// With yes false and the fixture's default confirm answering no, the update is cancelled with
// kExitFailed. No command whose CDB starts with e7 appears in the trace, and a later check still
// offers the update (104).
TEST_F(CliOnEmulator, UpdateWithoutConfirmationWritesNothing) {
  const Outcome update = Run(kOldReader, "update", /*yes=*/false);
  EXPECT_EQ(update.exitStatus, kExitFailed);
  EXPECT_EQ(update.json["result"], "cancelled");
  EXPECT_EQ(TraceText().find("\"cdb\":\"e7"), std::string::npos);
  EXPECT_EQ(Run(kOldReader, "check").json["messageId"], 104);
}

// A fault on opcode e5 makes the check of a chipType 2 reader fail with 445. A readers list that
// is empty apart from other USB devices is a failure with its own id, not an empty success.
TEST_F(CliOnEmulator, FailuresCarryTheirMessageIdAndProgress) {
  const Outcome unreadable = Run(
      R"({"readers":[{"chipType":2,"faults":[{"opcode":"e5","after":0,"count":10}]}]})", "check");
  EXPECT_EQ(unreadable.exitStatus, kExitFailed);
  EXPECT_EQ(unreadable.json["result"], "failed");
  EXPECT_EQ(unreadable.json["messageId"], 445);
  EXPECT_EQ(unreadable.json["message"], "EEPROM read failure!");
  // Progress holds only the steps reached before the failure: here [0, 10], against the full [0,
  // 10, 30, 55, 80, 100] of a successful check.
  EXPECT_EQ(unreadable.json["progress"], nlohmann::json({0, 10}));

  const Outcome none = Run(R"({"readers":[],"otherUsbDevices":2})", "check");
  EXPECT_EQ(none.exitStatus, kExitFailed);
  EXPECT_EQ(none.json["messageId"], 109);
}

// list reports flashId as the row given to the emulator (17) for the reader with a flash entry,
// and null for the chipType 2 reader that has none. accessMode differs by chip type (3 against 7).
TEST_F(CliOnEmulator, ListDumpAndImage) {
  const Outcome list =
      Run(R"({"readers":[{"chipType":1,"flash":{"row":17},"firmware":"blank"},{"chipType":2}],)"
          R"("otherUsbDevices":1})",
          "list");
  ASSERT_EQ(list.json["readers"].size(), 2u);
  EXPECT_EQ(list.json["readers"][0]["flashId"], 17);
  EXPECT_EQ(list.json["readers"][0]["accessMode"], 3);
  EXPECT_EQ(list.json["readers"][1]["flashId"], nullptr);
  EXPECT_EQ(list.json["readers"][1]["accessMode"], 7);

  const std::string dump = (dir_ / "dump.bin").string();
  const Outcome dumped = Run(kOldReader, "dump", true, dump);
  // dump writes the whole flash, 67584 bytes, the same length that update reports as writeLength.
  EXPECT_EQ(dumped.json["length"], 67584);
  EXPECT_EQ(fs::file_size(dump), 67584u);

  // image describes the tool's own firmware image and needs no reader answer. Its FW2 version is
  // the one check reported as image.fw2Version, and its two part lengths add up to 66560 of the
  // 67072 total.
  const Outcome image = Run(kOldReader, "image");
  EXPECT_EQ(image.json, nlohmann::json({{"length", 67072},
                                        {"fw1Length", 26112},
                                        {"fw2Length", 40448},
                                        {"fw1Version", "201805010001"},
                                        {"fw2Version", "201805010001"}}));
}

// An update keeps what the reader held as a backup; `restore` writes it back as it stands, also
// to a reader that lost everything (which names no reader: with --yes, only --force gives it the
// backup's identity), with the same erase, write, read-back and compare.
TEST_F(CliOnEmulator, BackupsAreListedAndRestored) {
  // The update must succeed first, because it is what leaves the backup to list.
  ASSERT_EQ(Run(kOldReader, "update").exitStatus, kExitSuccess);
  const Outcome backups = Run(kOldReader, "backups");
  ASSERT_EQ(backups.json["backups"].size(), 1u);
  // The backup path is taken from the listing itself, so the test relies on no naming scheme for
  // backup files.
  const std::string backup = backups.json["backups"][0]["file"].get<std::string>();
  EXPECT_EQ(backups.json["backups"][0]["serial"], "QUINTRELMP000000001");
  EXPECT_EQ(backups.json["backups"][0]["length"], 67584);

  constexpr const char* kBlankReader =
      R"({"readers":[{"chipType":1,"flash":{"row":61},"firmware":"blank","persist":"b.bin"}]})";
  // With --yes alone, restore to the blank reader is refused as "no-identity". Every byte of b.bin
  // is still 0xff afterwards, because find_first_not_of returns npos.
  const Outcome unasked = Run(kBlankReader, "restore", true, backup);
  EXPECT_EQ(unasked.json["result"], "refused");
  EXPECT_EQ(unasked.json["reason"], "no-identity");
  EXPECT_EQ(ReadText(dir_ / "b.bin").find_first_not_of('\xff'), std::string::npos);
  // Only assumeYes together with force lets restore write to a reader that carries no identity.
  CommandOptions forced;
  forced.assumeYes = true;
  forced.force = true;
  forced.file = backup;
  const Outcome restored = Run(kBlankReader, "restore", forced);
  EXPECT_EQ(restored.exitStatus, kExitSuccess) << restored.json.dump();
  EXPECT_EQ(restored.json["result"], "restored");
  const std::string flash = ReadText(dir_ / "b.bin");
  // Compares the first 67584 bytes, the backup's length, of the persisted flash with the backup
  // file.
  EXPECT_EQ(flash.substr(0, 67584), ReadText(backup));
  // The reader holds the old firmware it was backed up with.
  EXPECT_EQ(Run(kBlankReader, "check").json["device"]["fw2Version"], "201712070001");
}

// Four inputs are tried: a file of 'x' bytes, an all-0xff file, a real dump cut to 60000 bytes,
// and a path that does not exist. Each must fail with "nothing was written", and no e7 command may
// appear in the trace.
TEST_F(CliOnEmulator, RestoreRefusesAFileThatIsNoImageOfAReaderAndWritesNothing) {
  const std::string garbage = WriteFile("garbage.bin", std::string(67584, 'x'));
  const std::string blank = WriteFile("blank.bin", std::string(67584, '\xff'));
  // A real dump supplies valid contents for the shortened case, so only its length makes that file
  // wrong.
  ASSERT_EQ(Run(kOldReader, "dump", true, (dir_ / "dump.bin").string()).exitStatus, kExitSuccess);
  const std::string shortened =
      WriteFile("short.bin", ReadText(dir_ / "dump.bin").substr(0, 60000));
  for (const std::string& file : {garbage, blank, shortened, (dir_ / "missing.bin").string()}) {
    const Outcome refused = Run(kOldReader, "restore", true, file);
    EXPECT_EQ(refused.exitStatus, kExitFailed) << file;
    EXPECT_NE(refused.json["message"].get<std::string>().find("nothing was written"),
              std::string::npos)
        << refused.json.dump();
    EXPECT_EQ(TraceText().find("\"cdb\":\"e7"), std::string::npos) << file;
  }
  // After all four refusals, a check still reports 104, so the old firmware is still on the
  // reader.
  EXPECT_EQ(Run(kOldReader, "check").json["messageId"], 104);
}

// A bad emulator entry makes MakeEmulatedPorts return nothing. The error names the JSON path of
// the offending key (readers[0].flash.row) and fits on one line.
TEST_F(CliOnEmulator, BadEmulatorFileNamesTheKey) {
  std::string error;
  auto ports = MakeEmulatedPorts(WriteFile("bad.json", R"({"readers":[{"flash":{"row":99}}]})"), {},
                                 (dir_ / "state").string(), error);
  EXPECT_FALSE(ports);
  EXPECT_NE(error.find("readers[0].flash.row"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Two readers, the second with old firmware and a serial number of its own.
constexpr const char* kTwoReaders = R"({"readers":[
  {"chipType":1,"flash":{"row":61},"firmware":"current","persist":"a.bin"},
  {"chipType":1,"flash":{"row":61},"firmware":"old","serial":"0000KQ0002","persist":"b.bin"}]})";

// Options aimed at one reader, with assumeYes set so that no confirm callback is consulted.
CommandOptions Choosing(ReaderChoice choice) {
  CommandOptions options;
  options.assumeYes = true;
  options.choice = std::move(choice);
  return options;
}

// Without a choice, reader 0 (already current) is used. Index(1) and Serial("0000KQ0002") pick the
// old one, and each result names its reader. A choice matching no reader (index 2 of two, or an
// unknown serial) fails, points to the list command, and sends no e7 command.
TEST_F(CliOnEmulator, TheChosenReaderIsTheOneUpdatedAndEveryResultNamesIt) {
  const Outcome first = Run(kTwoReaders, "update");
  EXPECT_EQ(first.json["result"], "up-to-date");
  EXPECT_EQ(first.json["reader"]["index"], 0);

  const Outcome second = Run(kTwoReaders, "update", Choosing(ReaderChoice::Index(1)));
  EXPECT_EQ(second.json["result"], "updated") << second.json.dump();
  EXPECT_EQ(second.json["reader"]["index"], 1);
  EXPECT_EQ(second.json["reader"]["serial"], "0000KQ0002");
  // After the update, choosing by serial finds reader 1 again, and it now reports 105.
  const Outcome bySerial = Run(kTwoReaders, "check", Choosing(ReaderChoice::Serial("0000KQ0002")));
  EXPECT_EQ(bySerial.json["messageId"], 105);
  EXPECT_EQ(bySerial.json["reader"]["index"], 1);

  for (const ReaderChoice& missing : {ReaderChoice::Index(2), ReaderChoice::Serial("nope")}) {
    const Outcome none = Run(kTwoReaders, "update", Choosing(missing));
    EXPECT_EQ(none.exitStatus, kExitFailed);
    EXPECT_NE(none.json["message"].get<std::string>().find("no reader with"), std::string::npos);
    EXPECT_NE(none.next.find("kq4806-fwtool list"), std::string::npos);
  }
  EXPECT_EQ(TraceText().find("\"cdb\":\"e7"), std::string::npos);  // the last runs wrote nothing
}

// Each listed reader carries what a person can check: serial, storage kind, flash part, busy flag,
// a four-character vendor id and a USB location. On Linux the entry also names /dev/sg and /dev/sd
// nodes.
TEST_F(CliOnEmulator, ListNamesEachReaderAsAPersonWouldLookForIt) {
  const Outcome list = Run(
      R"({"readers":[{"chipType":1,"flash":{"row":61},"serial":"0000KQ0001"},{"chipType":2}],
          "otherUsbDevices":1})",
      "list");
  ASSERT_EQ(list.json["readers"].size(), 2u);
  const nlohmann::json& spi = list.json["readers"][0];
  EXPECT_EQ(spi["serial"], "0000KQ0001");
  EXPECT_EQ(spi["storage"], "spi");
  EXPECT_EQ(spi["flashPart"], "Winbond, size unknown");
  EXPECT_EQ(spi["busy"], false);
  EXPECT_TRUE(spi["vendorId"].is_string() && spi["vendorId"].get<std::string>().size() == 4);
  EXPECT_TRUE(spi["usbLocation"].is_string());
  const nlohmann::json& sectors = list.json["readers"][1];
  EXPECT_EQ(sectors["storage"], "sectors");
  EXPECT_EQ(sectors["flashPart"], nullptr);
#ifdef __linux__
  EXPECT_EQ(spi["device"].get<std::string>().rfind("/dev/sg", 0), 0u) << spi.dump();
  EXPECT_EQ(spi["blockDevice"].get<std::string>().rfind("/dev/sd", 0), 0u) << spi.dump();
#endif
  // ReaderTable renders the JSON as a header line ("#  DEVICE...") followed by one line per
  // reader, so two readers give three lines.
  const std::vector<std::string> table = ReaderTable(list.json["readers"]);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].rfind("#  DEVICE", 0), 0u) << table[0];
  EXPECT_NE(table[1].find("SPI flash"), std::string::npos) << table[1];
  EXPECT_NE(table[1].find("Winbond, size unknown"), std::string::npos) << table[1];
  EXPECT_NE(table[2].find("sector storage"), std::string::npos) << table[2];
}

// dump checks its target before it reads the reader. An existing file without force is refused,
// its hint mentions --force, and the file keeps its contents. A path in a missing directory fails
// with the system's error text.
TEST_F(CliOnEmulator, DumpKnowsItCanWriteTheFileBeforeItReadsTheReader) {
  const std::string existing = WriteFile("kept.bin", "mine");
  CommandOptions options;
  options.file = existing;
  const Outcome refused = Run(kOldReader, "dump", options);
  EXPECT_EQ(refused.exitStatus, kExitFailed);
  EXPECT_NE(refused.next.find("--force"), std::string::npos);
  EXPECT_EQ(ReadText(existing), "mine");

  options.file = (dir_ / "no-such-dir" / "x.bin").string();
  const Outcome unwritable = Run(kOldReader, "dump", options);
  EXPECT_EQ(unwritable.exitStatus, kExitFailed);
  EXPECT_NE(unwritable.json["message"].get<std::string>().find("No such file or directory"),
            std::string::npos)
      << unwritable.json.dump();
  // An empty trace shows that no command at all reached the reader before the failure.
  EXPECT_EQ(TraceText(), "");  // the reader was not read

  options.file = existing;
  options.force = true;
  // With force, the existing file is overwritten by the full 67584-byte dump.
  EXPECT_EQ(Run(kOldReader, "dump", options).exitStatus, kExitSuccess);
  EXPECT_EQ(fs::file_size(existing), 67584u);
}

// nullptr becomes an empty confirm, so nobody can be asked. Without assumeYes, update and restore
// both end with kExitUsage and the hint "use --yes", and the trace stays empty.
TEST_F(CliOnEmulator, WithNobodyToAskAndNoYesNothingIsSentAndTheUseIsWrong) {
  for (const char* command : {"update", "restore"}) {
    CommandOptions options;
    options.file = WriteFile("image.bin", "x");
    const Outcome refused = Run(kOldReader, command, options, nullptr);
    EXPECT_EQ(refused.exitStatus, kExitUsage) << command;
    EXPECT_EQ(refused.next, "use --yes");
    EXPECT_EQ(TraceText(), "") << command;
  }
}

// The third reader faults on e7 after 40 calls. update --all carries on past it: reader 0 is
// updated with before/after versions, reader 1 is up-to-date, and reader 2 fails with advice.
// Because one reader failed, the whole run exits kExitFailed.
TEST_F(CliOnEmulator, UpdateAllTakesEveryReaderAndFailsWhenOneFails) {
  constexpr const char* kThree = R"({"readers":[
    {"chipType":1,"flash":{"row":61},"firmware":"old","serial":"0000KQ0001"},
    {"chipType":2,"firmware":"current","serial":"0000KQ0002"},
    {"chipType":1,"flash":{"row":61},"firmware":"old","serial":"0000KQ0003",
     "faults":[{"opcode":"e7","after":40,"count":100000}]}]})";
  CommandOptions options;
  options.assumeYes = true;
  options.all = true;
  const Outcome all = Run(kThree, "update", options);
  EXPECT_EQ(all.exitStatus, kExitFailed) << all.json.dump();
  ASSERT_EQ(all.json["readers"].size(), 3u);
  const auto& readers = all.json["readers"];
  EXPECT_EQ(readers[0]["result"], "updated");
  EXPECT_EQ(readers[0]["before"], "201712070001");
  EXPECT_EQ(readers[0]["after"], "201805010001");
  EXPECT_EQ(readers[1]["result"], "up-to-date");
  EXPECT_EQ(readers[2]["result"], "failed");
  EXPECT_EQ(readers[2]["reader"]["serial"], "0000KQ0003");
  EXPECT_TRUE(readers[2].contains("advice"));
}

// Trace lines carry a "data" field only when traceData is true. The lambda is passed only to reach
// that last parameter.
TEST_F(CliOnEmulator, TraceDataCarriesTheBytesOnlyWhenAskedFor) {
  CommandOptions options;
  Run(kOldReader, "check", options);
  EXPECT_EQ(TraceText().find("\"data\""), std::string::npos);
  Run(
      kOldReader, "check", options, [](const std::string&) { return false; }, true);
  EXPECT_NE(TraceText().find("\"data\":\""), std::string::npos);
}

// Reader numbers are given in order of first appearance: /dev/sg3 is 0, /dev/sg4 is 1, and
// /dev/sg3 is 0 again. A failed command has a null status. The CDB is written as spaced hex, and
// the data as unspaced hex only with withData.
TEST(RealTrace, WritesTheEmulatorsLinesNumberingReadersAsTheyCome) {
  const fs::path file = fs::temp_directory_path() / "kq_real_trace.jsonl";
  // Both passes use the same path. Three lines on the second pass show that Open starts the file
  // anew rather than appending to it.
  for (const bool withData : {false, true}) {
    RealTrace trace;
    ASSERT_TRUE(trace.Open(file.string(), withData));
    uint8_t cdb[] = {0xE8, 0x9F};
    uint8_t data[] = {0xEF, 0x40};
    const ScsiCommand command{cdb, DataDirection::kIn, data, 5};
    trace.OnCommand(u"/dev/sg3", command, ScsiOutcome::Answered(0));
    trace.OnCommand(u"/dev/sg4", command, ScsiOutcome::Failed(ScsiFailure::kGone));
    trace.OnCommand(u"/dev/sg3", command, ScsiOutcome::Answered(2));
    // Close returns an empty string on this successful run.
    EXPECT_EQ(trace.Close(), "");
    std::ifstream in(file);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["reader"], 0);
    EXPECT_EQ(lines[1]["reader"], 1);
    EXPECT_EQ(lines[2]["reader"], 0);
    EXPECT_EQ(lines[0]["cdb"], "e8 9f");
    EXPECT_EQ(lines[0]["dir"], "in");
    EXPECT_EQ(lines[1]["status"], nullptr);
    EXPECT_EQ(lines[2]["status"], 2);
    EXPECT_EQ(lines[0].contains("data"), withData);
    if (withData) {
      EXPECT_EQ(lines[0]["data"], "ef40");
    }
  }
  fs::remove(file);
}

// Each listed message id must give both a "what" and a "next". kResetFailed in particular must say
// the firmware was written and verified, and must tell the user to plug the reader in again.
TEST(FailureWords, EveryFailureOfAnUpdateSaysWhatToDoNext) {
  for (const MessageId id :
       {msg::kConnectDevice, msg::kDeviceNotFound, msg::kBlockReadFailed, msg::kSectionReadFailed,
        msg::kEraseFailed, msg::kWriteFailed, msg::kReadBackFailed, msg::kVerifyFailed,
        msg::kResetFailed, msg::kNewChip, msg::kJournalFailed, msg::kReaderBeingUpdated,
        msg::kReaderInUse, msg::kNotTheCheckedReader}) {
    const FailureWords words = WordsForFailure(id);
    EXPECT_FALSE(words.what.empty()) << id;
    EXPECT_FALSE(words.next.empty()) << id;
  }
  // A restart that failed after the compare: the firmware is on the reader.
  EXPECT_NE(WordsForFailure(msg::kResetFailed).what.find("written and verified"),
            std::string::npos);
  EXPECT_NE(WordsForFailure(msg::kResetFailed).next.find("plug it in again"), std::string::npos);
}

// Two readers whose updates both stopped half-way (each stopped answering in the middle of its
// write): each keeps its own journal, and one later `update --all` finishes both, each with its
// own blocks, to the image a clean update leaves.
TEST_F(CliOnEmulator, TwoInterruptedReadersAreEachFinishedFromTheirOwnJournal) {
  // Builds the same two readers (chipType 1 in a.bin, chipType 2 in b.bin) with the given faults
  // array spliced into both entries.
  const auto readers = [](const char* faults) {
    return std::string(R"({"readers":[
      {"chipType":1,"flash":{"row":61},"firmware":"old","serial":"0000KQ0001","persist":"a.bin",
       "faults":)") +
           faults + R"(},
      {"chipType":2,"firmware":"old","serial":"0000KQ0002","persist":"b.bin","faults":)" +
           faults + "}]}";
  };
  CommandOptions all;
  all.assumeYes = true;
  all.all = true;
  // A clean update first records the flash each reader ends with. The persist files and the state
  // directory are then removed, so the interrupted run starts again from the old firmware.
  ASSERT_EQ(Run(readers("[]"), "update", all).exitStatus, kExitSuccess);
  const std::string cleanSpi = ReadText(dir_ / "a.bin");
  const std::string cleanSectors = ReadText(dir_ / "b.bin");
  fs::remove(dir_ / "a.bin");
  fs::remove(dir_ / "b.bin");
  fs::remove_all(dir_ / "state");

  // The e7 and e6 faults stop each reader part way through its update, so neither flash matches
  // its clean result.
  const Outcome stopped = Run(readers(R"([{"opcode":"e7","after":60,"count":100000},
                  {"opcode":"e6","after":2,"count":100000}])"),
                              "update", all);
  EXPECT_EQ(stopped.exitStatus, kExitFailed);
  EXPECT_NE(ReadText(dir_ / "a.bin"), cleanSpi);
  EXPECT_NE(ReadText(dir_ / "b.bin"), cleanSectors);

  // A fault-free update --all must bring both readers to exactly the clean bytes and leave no
  // journal behind.
  const Outcome finished = Run(readers("[]"), "update", all);
  EXPECT_EQ(finished.exitStatus, kExitSuccess) << finished.json.dump();
  EXPECT_EQ(ReadText(dir_ / "a.bin"), cleanSpi);
  EXPECT_EQ(ReadText(dir_ / "b.bin"), cleanSectors);
  // This passes when the journals directory is missing or empty.
  EXPECT_FALSE(fs::exists(dir_ / "state" / "emulated" / "journals") &&
               !fs::is_empty(dir_ / "state" / "emulated" / "journals"));
}

}  // namespace
}  // namespace kq::cli

namespace kq::cli {
namespace {

// update --all checks every reader first and asks only about those that need the update, each
// named with what it holds; a "no" writes nothing, a "yes" updates those alone.
TEST_F(CliOnEmulator, UpdateAllAsksAboutTheReadersThatNeedIt) {
  // Reader 0 is current, while readers 1 (chipType 2) and 2 (chipType 1) hold old firmware.
  const std::string readers = R"({"readers":[
      {"chipType":1,"flash":{"row":61},"firmware":"current","serial":"0000KQ0001","persist":"a.bin"},
      {"chipType":2,"firmware":"old","serial":"0000KQ0002","persist":"b.bin"},
      {"chipType":1,"flash":{"row":61},"firmware":"old","serial":"0000KQ0003","persist":"c.bin"}]})";
  CommandOptions all;
  all.all = true;
  std::vector<std::string> questions;
  // Returns a confirm callback that records each question and gives a fixed answer, so the test
  // can check the wording.
  const auto answer = [&questions](bool yes) {
    return [&questions, yes](const std::string& question) {
      questions.push_back(question);
      return yes;
    };
  };

  const Outcome declined = Run(readers, "update", all, answer(false));
  EXPECT_EQ(declined.exitStatus, kExitFailed);
  EXPECT_EQ(declined.json["result"], "cancelled");
  // One question covers all the readers that need the update, rather than one question per reader.
  ASSERT_EQ(questions.size(), 1u);
  const std::string& question = questions.front();
  // The question counts 2 of 3, names readers 1 and 2 with their serials and versions, and leaves
  // out the current reader 0.
  EXPECT_EQ(question.rfind("2 of 3 readers need the update to FW1 ", 0), 0u) << question;
  EXPECT_NE(question.find("\n  reader 1 (serial 0000KQ0002): FW1 "), std::string::npos) << question;
  EXPECT_NE(question.find("FW2 201712070001\n  reader 2 (serial 0000KQ0003): FW1 "),
            std::string::npos)
      << question;
  EXPECT_EQ(question.find("0000KQ0001"), std::string::npos) << question;
  const std::string oldSectors = ReadText(dir_ / "b.bin");
  const std::string oldSpi = ReadText(dir_ / "c.bin");

  // The same three readers are asked again with a yes: readers 1 and 2 change, and reader 0 stays
  // up-to-date.
  const Outcome updated = Run(readers, "update", all, answer(true));
  EXPECT_EQ(updated.exitStatus, kExitSuccess) << updated.json.dump();
  ASSERT_EQ(updated.json["readers"].size(), 3u);
  EXPECT_EQ(updated.json["readers"][0]["result"], "up-to-date");
  EXPECT_EQ(updated.json["readers"][1]["result"], "updated");
  EXPECT_EQ(updated.json["readers"][2]["result"], "updated");
  EXPECT_NE(ReadText(dir_ / "b.bin"), oldSectors);
  EXPECT_NE(ReadText(dir_ / "c.bin"), oldSpi);

  // Nothing to update: nobody is asked.
  questions.clear();
  // With every reader current, nobody is asked, and the run succeeds even though the answer would
  // have been no.
  const Outcome again = Run(readers, "update", all, answer(false));
  EXPECT_EQ(again.exitStatus, kExitSuccess) << again.json.dump();
  EXPECT_TRUE(questions.empty());
}

}  // namespace
}  // namespace kq::cli
