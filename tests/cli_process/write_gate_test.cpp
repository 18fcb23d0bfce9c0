// One gate before every write: the tool as processes of its own, on emulated readers whose flash
// lives in files. A write the tool cannot be sure of is refused before the reader changes, and a
// write that was cut off is finished as the very reader it began on, whatever the power left
// half done and whichever twin or blank reader is plugged in beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tool_process.h"
#include "trace_commands.h"

namespace kq::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kPowerCutExit = 137;  // how the tool ends at an emulated power cut
constexpr int kNewChipMessage = 527;
constexpr int kInterruptedMessage = 544;
// Every reader here has a serial number of its own, so that a block written with another
// reader's identity shows.
constexpr const char* kOwnSerial = "QUINTRELMP000000042";
constexpr const char* kOtherSerial = "QUINTRELMP000000077";
constexpr std::size_t kConfigBlockBytes = 512;

std::size_t FirstPageProgram(const std::vector<Command>& trace) {
  const auto programs = IndexesOf(trace, kPageProgram);
  return programs.empty() ? trace.size() : programs.front();
}
std::size_t MiddlePageProgram(const std::vector<Command>& trace) {
  const auto programs = IndexesOf(trace, kPageProgram);
  return programs.empty() ? trace.size() : programs[programs.size() / 2];
}
// The first page, with the signature, is programmed last.
std::size_t LastPageProgram(const std::vector<Command>& trace) {
  return LastBefore(trace, kPageProgram, trace.size());
}

// Whether the configuration block at the start of the flash names the reader by this serial
// number (its USB string descriptor, UTF-16LE).
bool NamesSerial(const std::string& flash, const std::string& serial) {
  std::string utf16;
  for (const char c : serial)
    utf16 += std::string{c, '\0'};
  return flash.substr(0, kConfigBlockBytes).find(utf16) != std::string::npos;
}

// An emulated reader with an SPI flash whose storage lives in the file `persist`.
struct Reader {
  std::string persist;
  std::string serial = kOwnSerial;
  std::string firmware = "old";
  int row = 61;
  Json faults = Json::array();
};

class WriteGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kq_write_gate_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  // An emulator file of these readers, each in a USB port of its own, in the order of `list`.
  std::string EmulatorFile(const std::string& name, const std::vector<Reader>& readers) {
    Json list = Json::array();
    for (const Reader& reader : readers) {
      Json entry = {{"chipType", 1},
                    {"flash", {{"row", reader.row}}},
                    {"firmware", reader.firmware},
                    {"serial", reader.serial},
                    {"persist", (root_ / reader.persist).string()}};
      if (!reader.faults.empty())
        entry["faults"] = reader.faults;
      list.push_back(entry);
    }
    const fs::path path = root_ / (name + ".json");
    std::ofstream(path) << Json{{"readers", list}}.dump();
    return path.string();
  }

  // The case's records; the clean runs keep theirs apart, so that they leave nothing here.
  fs::path State() const { return root_ / "state"; }
  fs::path CornerState() const { return root_ / "corner-state"; }

  fs::path Outputs(const std::string& step) {
    fs::create_directories(root_ / "outputs" / step);
    return root_ / "outputs" / step;
  }
  std::vector<std::string> Arguments(std::vector<std::string> command, const fs::path& state) {
    command.insert(command.begin(), {"--json", "--state-dir", state.string()});
    return command;
  }

  struct Ran {
    int status = -1;
    Json json;
    std::string output;
    std::string errors;
    std::string Said() const { return output + errors; }
  };
  static Ran Ended(ToolProcess& tool) {
    Ran ran;
    ran.status = tool.Wait();
    ran.output = tool.Output();
    ran.errors = tool.Errors();
    ran.json = Json::parse(ran.output.empty() ? "{}" : ran.output, nullptr, false);
    return ran;
  }
  // Runs the tool to its end with --json; every run of a case shares one home.
  Ran Run(const std::string& step, std::vector<std::string> command) {
    return RunIn(State(), step, std::move(command));
  }
  Ran RunIn(const fs::path& state, const std::string& step, std::vector<std::string> command) {
    ToolProcess tool(KQ_FWTOOL_PATH, root_ / "home", Outputs(step),
                     Arguments(std::move(command), state));
    EXPECT_TRUE(tool.started());
    return Ended(tool);
  }

  std::string Flash(const std::string& persist) const { return ToolProcess::Read(root_ / persist); }
  // The status register's non-volatile bits, kept beside the flash.
  std::string StatusBits(const std::string& persist) const {
    return ToolProcess::Read(root_ / (persist + ".status"));
  }
  // A reader as new: its flash and its status bits forgotten, and the case's records with them.
  void Forget(const std::vector<std::string>& persists) {
    for (const std::string& persist : persists) {
      fs::remove(root_ / persist);
      fs::remove(root_ / (persist + ".status"));
    }
    fs::remove_all(State());
  }

  // The ids of the journals kept in the case's records.
  std::vector<std::string> Journals() const {
    std::vector<std::string> ids;
    const fs::path folder = State() / "emulated/journals";
    if (!fs::exists(folder))
      return ids;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".journal" || entry.path().filename().string()[0] == '.')
        continue;
      const std::string stem = entry.path().stem().string();
      ids.push_back(stem.substr(stem.rfind('-') + 1));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Every record of the case (journals, backups, their descriptions) with its bytes; the lock
  // files that a run leaves beside them say nothing of what it kept.
  std::map<std::string, std::string> Records() const {
    std::map<std::string, std::string> records;
    if (!fs::exists(State()))
      return records;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(State())) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
        records[fs::relative(entry.path(), State()).string()] = ToolProcess::Read(entry.path());
      }
    }
    return records;
  }
  // The backups `backups --json` lists, newest first.
  Json Backups(const std::string& emulatorFile, const fs::path& state) {
    const Ran listed = RunIn(state, "backups", {"--emulate", emulatorFile, "backups"});
    EXPECT_EQ(listed.status, 0) << listed.Said();
    return listed.json.value("backups", Json::array());
  }

  // Whether a run's trace holds a command that changes the flash (SPI out: program, erase,
  // status write).
  static bool SentFlashChanges(const fs::path& trace) {
    return ToolProcess::Read(trace).find("\"cdb\":\"e7") != std::string::npos;
  }
  // Whether it read the reader's flash: the trace of a run that checked before it refused.
  static bool ReadTheFlash(const fs::path& trace) {
    const auto commands = ParseTrace(ToolProcess::Read(trace));
    return std::any_of(commands.begin(), commands.end(), kFlashRead);
  }

  // A clean run of `command` on a reader like `like`, in a corner of its own (a flash file and
  // records apart): its commands, and the flash it leaves.
  struct Clean {
    std::vector<Command> trace;
    std::string flash;
    std::string statusBits;
  };
  Clean CleanRun(Reader like, const std::vector<std::string>& command) {
    like.persist = "clean-" + like.persist;
    like.faults = Json::array();
    const std::string file = EmulatorFile("clean", {like});
    const fs::path trace = root_ / "clean.trace";
    fs::remove(trace);
    std::vector<std::string> arguments = {"--emulate", file, "--trace", trace.string()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const Ran clean = RunIn(CornerState(), "clean", arguments);
    EXPECT_EQ(clean.status, 0) << clean.Said();
    return {ParseTrace(ToolProcess::Read(trace)), Flash(like.persist), StatusBits(like.persist)};
  }
  Clean CleanUpdate(const Reader& like) { return CleanRun(like, {"update", "--yes"}); }

  fs::path root_;
};

// A reader whose check could not read its storage is never written: what it holds could not be
// kept, so nothing could bring it back. Not with another reader's backup, and not with --force,
// which only says that another identity is meant.
TEST_F(WriteGateTest, ARestoreOntoAReaderWhoseStorageCouldNotBeReadIsRefused) {
  const Reader a{"a.bin"};
  const Reader b{"b.bin", kOtherSerial};
  // Where B's first read beyond its configuration block comes in a check: from there on its
  // reads fail, for good.
  const Clean cleanCheck = CleanRun(b, {"check"});
  const auto reads = IndexesOf(cleanCheck.trace, kFlashRead);
  const auto beyond = std::find_if(reads.begin(), reads.end(), [&](std::size_t i) {
    return cleanCheck.trace[i].address >= kConfigBlockBytes;
  });
  ASSERT_NE(beyond, reads.end());
  Json unreadable = FaultAt(cleanCheck.trace, *beyond, "check-condition");
  unreadable["count"] = 100000;
  Reader failing = b;
  failing.faults = {unreadable};

  // Both readers were updated once, so each has a backup of its own.
  const std::string whole = EmulatorFile("whole", {a, b});
  for (const char* reader : {"0", "1"}) {
    const Ran update = Run("update", {"--emulate", whole, "--reader", reader, "update", "--yes"});
    ASSERT_EQ(update.status, 0) << update.Said();
  }
  std::string backupOfA;
  for (const Json& backup : Backups(whole, State())) {
    if (backup.value("serial", "") == kOwnSerial)
      backupOfA = fs::absolute(backup.value("file", "")).string();
  }
  ASSERT_FALSE(backupOfA.empty()) << "no backup of reader A";

  const std::string file = EmulatorFile("failing", {a, failing});
  const Ran check = Run("check", {"--emulate", file, "--reader", "1", "check"});
  ASSERT_EQ(check.status, 1) << check.Said();
  ASSERT_EQ(check.json.value("result", ""), "failed") << check.Said();

  const std::string flash = Flash(b.persist);
  const std::string statusBits = StatusBits(b.persist);
  const auto records = Records();
  const std::vector<std::vector<std::string>> restores = {{"--yes"}, {"--yes", "--force"}};
  for (const auto& options : restores) {
    SCOPED_TRACE(options.back());
    const fs::path trace = root_ / "restore.trace";
    fs::remove(trace);
    std::vector<std::string> command = {"--emulate", file,           "--reader", "1",
                                        "--trace",   trace.string(), "restore",  backupOfA};
    command.insert(command.end(), options.begin(), options.end());
    const Ran restore = Run("restore", command);
    EXPECT_EQ(restore.status, 1) << restore.Said();
    EXPECT_EQ(restore.json.value("result", ""), "refused") << restore.Said();
    EXPECT_EQ(restore.json.value("reason", ""), "storage-unreadable") << restore.Said();
    EXPECT_TRUE(ReadTheFlash(trace));
    EXPECT_FALSE(SentFlashChanges(trace));
    // B keeps its identity and its protection, and its backup and A's stay as they were.
    EXPECT_EQ(Flash(b.persist), flash);
    EXPECT_TRUE(NamesSerial(Flash(b.persist), kOtherSerial));
    EXPECT_EQ(StatusBits(b.persist), statusBits);
    EXPECT_EQ(Records(), records);
  }
}

// A 64 KiB flash holding a smaller image of its own cannot take the carried firmware: the update
// is refused before it keeps a journal or a backup, and the flash stays as it was. Each row of
// that size, since each is identified by answers of its own.
TEST_F(WriteGateTest, AnImageLargerThanTheFlashIsRefusedBeforeAnyRecord) {
  // An old reader's image, cut down to 60 pages of FW2 so that it fits 64 KiB; the emulator
  // adds the trailer.
  const fs::path dump = root_ / "old.dump";
  const Ran dumped =
      RunIn(CornerState(), "dump",
            {"--emulate", EmulatorFile("old", {Reader{"old.bin"}}), "dump", dump.string()});
  ASSERT_EQ(dumped.status, 0) << dumped.Said();
  std::string image = ToolProcess::Read(dump);
  ASSERT_GT(image.size(), kConfigBlockBytes);
  const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(uint8_t(image[i])); };
  const std::size_t fw1Bytes = byte(10) * 65536 + byte(11) * 256;
  constexpr std::size_t kFw2Pages = 60;
  image.resize(kConfigBlockBytes + fw1Bytes + kFw2Pages * 256);
  image[12] = 0;
  image[13] = static_cast<char>(kFw2Pages);
  const fs::path small = root_ / "small.img";
  std::ofstream(small, std::ios::binary) << image;

  for (const int row : {10, 17, 22, 27, 39, 50, 57, 68, 70}) {
    SCOPED_TRACE("row " + std::to_string(row));
    Forget({"small.bin"});
    const Reader reader{"small.bin", kOwnSerial, small.string(), row};
    const std::string file = EmulatorFile("small", {reader});
    // The first run makes the flash file; the update is the second.
    const Ran check = Run("check", {"--emulate", file, "check"});
    ASSERT_EQ(check.status, 0) << check.Said();
    ASSERT_EQ(check.json["reader"].value("flashId", -1), row) << check.Said();
    const std::string flash = Flash(reader.persist);
    ASSERT_EQ(flash.size(), 65536u);

    const fs::path trace = root_ / "small.trace";
    fs::remove(trace);
    const Ran update =
        Run("update", {"--emulate", file, "--trace", trace.string(), "update", "--yes"});
    EXPECT_EQ(update.status, 1) << update.Said();
    EXPECT_EQ(update.json.value("result", ""), "refused") << update.Said();
    EXPECT_EQ(update.json.value("reason", ""), "image-too-large") << update.Said();
    EXPECT_TRUE(ReadTheFlash(trace));
    EXPECT_FALSE(SentFlashChanges(trace));
    EXPECT_EQ(Flash(reader.persist), flash);
    EXPECT_TRUE(Records().empty()) << "a refused update left records behind";
  }
}

// Two readers with the same configuration block, one in each port. The first is cut off in
// the middle of its update; a check of its twin, whole and holding exactly what the first held,
// must leave the first one's journal alone, and the first is finished as itself.
TEST_F(WriteGateTest, ACheckOfATwinLeavesTheJournalOfTheCutReader) {
  const Reader first{"first.bin"};
  const Reader twin{"twin.bin"};
  const Clean clean = CleanUpdate(first);

  Reader cut = first;
  cut.faults = {FaultAt(clean.trace, MiddlePageProgram(clean.trace), "power-cut")};
  const Ran cutOff = Run("cut", {"--emulate", EmulatorFile("twins-cut", {cut, twin}), "--reader",
                                 "0", "update", "--yes"});
  ASSERT_EQ(cutOff.status, kPowerCutExit) << cutOff.Said();
  const std::vector<std::string> journals = Journals();
  ASSERT_EQ(journals.size(), 1u);

  const std::string file = EmulatorFile("twins", {first, twin});
  const std::string twinFlash = Flash(twin.persist);
  const Ran twinCheck = Run("twin-check", {"--emulate", file, "--reader", "1", "check"});
  EXPECT_EQ(twinCheck.status, 0) << twinCheck.Said();
  EXPECT_FALSE(twinCheck.json.value("interrupted", false)) << twinCheck.Said();
  EXPECT_EQ(Journals(), journals) << "the twin's check retired the journal of the cut reader";
  EXPECT_EQ(Flash(twin.persist), twinFlash);

  const Ran finish = Run("finish", {"--emulate", file, "--reader", "0", "update", "--yes"});
  EXPECT_EQ(finish.status, 0) << finish.Said();
  EXPECT_EQ(Flash(first.persist), clean.flash);
  EXPECT_TRUE(Journals().empty());
}

// Where the first program is held still, by the emulator's stop as the command arrives.
struct StopPoint {
  const char* name;
  std::function<std::size_t(const std::vector<Command>&)> command;
};

const StopPoint kStopPoints[] = {
    // The flash is erased and nothing is written yet: the reader looks as blank as the other.
    {"before the first page program", FirstPageProgram},
    {"in the middle of the write", MiddlePageProgram},
};

// A blank reader checked while another reader's update runs: the journal of a running update
// belongs to the reader it is being written to, and is offered to no other, not even when
// named; the update then goes on to its end.
TEST_F(WriteGateTest, AJournalWhoseWriterRunsIsOfferedToNoOtherReader) {
  const Reader writing{"writing.bin"};
  const Reader blank{"blank.bin", kOtherSerial, "blank"};
  const Clean clean = CleanUpdate(writing);

  for (const StopPoint& stop : kStopPoints) {
    SCOPED_TRACE(stop.name);
    Forget({writing.persist, blank.persist});
    Reader stopping = writing;
    stopping.faults = {FaultAt(clean.trace, stop.command(clean.trace), "stop")};
    // Both programs share the emulator file and the records, each reader its own flash file.
    const std::string file = EmulatorFile("shared", {stopping, blank});
    ToolProcess first(KQ_FWTOOL_PATH, root_ / "home", Outputs("first"),
                      Arguments({"--emulate", file, "--reader", "0", "update", "--yes"}, State()));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.WaitStopped()) << first.Output() << first.Errors();
    const std::vector<std::string> journals = Journals();
    ASSERT_EQ(journals.size(), 1u);
    const std::string& journal = journals.front();

    const Ran check = Run("blank-check", {"--emulate", file, "--reader", "1", "check"});
    EXPECT_EQ(check.json.value("messageId", 0), kNewChipMessage) << check.Said();
    EXPECT_FALSE(check.json.contains("candidates")) << check.Said();
    EXPECT_FALSE(check.json.contains("journalCandidates")) << check.Said();
    EXPECT_EQ(check.output.find(journal), std::string::npos) << check.Said();

    const std::string blankFlash = Flash(blank.persist);
    const fs::path trace = root_ / "named.trace";
    fs::remove(trace);
    const Ran named = Run("named", {"--emulate", file, "--reader", "1", "--trace", trace.string(),
                                    "update", "--yes", "--journal", journal});
    EXPECT_EQ(named.status, 1) << named.Said();
    const std::string result = named.json.value("result", "");
    EXPECT_TRUE(result == "refused" || result == "failed") << named.Said();
    EXPECT_FALSE(SentFlashChanges(trace));
    EXPECT_EQ(Flash(blank.persist), blankFlash);

    first.Signal(SIGCONT);
    EXPECT_EQ(first.Wait(), 0) << first.Output() << first.Errors();
    EXPECT_EQ(Flash(writing.persist), clean.flash);
    EXPECT_TRUE(Journals().empty());
  }
}

// A restore cut off in the middle of its write, and the check's advice followed: `update`
// finishes the restore, and the reader holds the backup's firmware, not the carried one.
TEST_F(WriteGateTest, ACutRestoreIsFinishedWithTheRestoredImage) {
  // In the corner, on a reader like this one: a clean update (the carried firmware), then a
  // clean restore of the backup it kept.
  const Reader reader{"restored.bin"};
  const std::string carried = CleanUpdate(reader).flash;
  const Json cornerBackups = Backups(EmulatorFile("corner", {reader}), CornerState());
  ASSERT_EQ(cornerBackups.size(), 1u);
  const Clean cleanRestore = CleanRun(
      reader, {"restore", fs::absolute(cornerBackups[0].value("file", "")).string(), "--yes"});

  const std::string file = EmulatorFile("restore", {reader});
  const Ran update = Run("update", {"--emulate", file, "update", "--yes"});
  ASSERT_EQ(update.status, 0) << update.Said();
  const Json backups = Backups(file, State());
  ASSERT_EQ(backups.size(), 1u);
  const std::string backup = fs::absolute(backups[0].value("file", "")).string();
  const std::string backupBytes = ToolProcess::Read(backup);

  Reader cut = reader;
  cut.faults = {FaultAt(cleanRestore.trace, MiddlePageProgram(cleanRestore.trace), "power-cut")};
  const Ran cutOff =
      Run("cut", {"--emulate", EmulatorFile("restore-cut", {cut}), "restore", backup, "--yes"});
  ASSERT_EQ(cutOff.status, kPowerCutExit) << cutOff.Said();

  const Ran check = Run("check", {"--emulate", file, "check"});
  EXPECT_EQ(check.status, 0) << check.Said();
  EXPECT_EQ(check.json.value("messageId", 0), kInterruptedMessage) << check.Said();
  EXPECT_TRUE(check.json.value("interrupted", false)) << check.Said();
  EXPECT_EQ(check.json.value("interruptedJob", ""), "restore") << check.Said();

  const Ran finish = Run("finish", {"--emulate", file, "update", "--yes"});
  EXPECT_EQ(finish.status, 0) << finish.Said();
  const std::string flash = Flash(reader.persist);
  EXPECT_EQ(flash.substr(0, backupBytes.size()), backupBytes)
      << "the reader does not hold the restored backup";
  EXPECT_NE(flash, carried) << "the restore was finished with the carried firmware";
  EXPECT_EQ(flash, cleanRestore.flash);
  EXPECT_TRUE(Journals().empty());
}

// The power goes while the flash carries a command out, and the seed picks what it left half
// done. A fresh run finishes the reader as itself: its own serial number, the clean image.
struct InsideCut {
  const char* name;
  std::function<std::size_t(const std::vector<Command>&)> command;
  bool checkFirst;  // a check before the update, as a person following its advice would
};

const InsideCut kInsideCuts[] = {
    // Each 4 KiB sector left erased, untouched or half erased, the configuration block too.
    {"the chip erase", [](const auto& t) { return IndexesOf(t, kChipErase).at(0); }, true},
    // The signature half programmed beside the journal of its update.
    {"the last page program", LastPageProgram, false},
};

constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(WriteGateTest, AnOperationLeftHalfDoneIsFinishedAsTheReaderItself) {
  const Reader reader{"half.bin"};
  const Clean clean = CleanUpdate(reader);
  for (const InsideCut& inside : kInsideCuts) {
    for (const uint32_t seed : kSeeds) {
      SCOPED_TRACE(std::string("inside ") + inside.name + ", seed " + std::to_string(seed));
      Forget({reader.persist});
      Reader cut = reader;
      Json fault = FaultAt(clean.trace, inside.command(clean.trace), "power-cut-inside");
      fault["seed"] = seed;
      cut.faults = {fault};
      const Ran cutOff =
          Run("cut", {"--emulate", EmulatorFile("half-cut", {cut}), "update", "--yes"});
      ASSERT_EQ(cutOff.status, kPowerCutExit) << cutOff.Said();

      const std::string file = EmulatorFile("half", {reader});
      if (inside.checkFirst) {
        const Ran check = Run("check", {"--emulate", file, "check"});
        EXPECT_EQ(check.status, 0) << check.Said();
        EXPECT_TRUE(check.json.value("interrupted", false)) << check.Said();
      }
      const Ran finish = Run("finish", {"--emulate", file, "update", "--yes"});
      EXPECT_EQ(finish.status, 0) << finish.Said();
      EXPECT_TRUE(NamesSerial(Flash(reader.persist), kOwnSerial))
          << "the reader was finished with another identity";
      EXPECT_EQ(Flash(reader.persist), clean.flash);
      EXPECT_TRUE(Journals().empty());
    }
  }
}

// The image is written and verified, and the power goes before the write protection is set
// again: the journal stays, as the job is not done, and a fresh check sets the protection and
// retires the journal.
struct ProtectionCut {
  const char* name;
  std::function<std::size_t(const std::vector<Command>&)> command;
};

// The status write that sets the protection, after the read-back.
std::size_t ProtectingStatusWrite(const std::vector<Command>& trace) {
  return LastBefore(trace, kStatusWrite, trace.size());
}

const ProtectionCut kProtectionCuts[] = {
    {"at the write enable before the protection",
     [](const auto& t) { return LastBefore(t, kWriteEnable, ProtectingStatusWrite(t)); }},
    {"at the status write", ProtectingStatusWrite},
};

TEST_F(WriteGateTest, ACutBeforeTheProtectionIsProtectedByAFreshCheck) {
  const Reader reader{"protect.bin"};
  const Clean clean = CleanUpdate(reader);
  ASSERT_GT(ProtectingStatusWrite(clean.trace),
            LastBefore(clean.trace, kFlashRead, clean.trace.size()))
      << "the protection is not set after the read-back";
  for (const ProtectionCut& point : kProtectionCuts) {
    SCOPED_TRACE(point.name);
    Forget({reader.persist});
    Reader cut = reader;
    cut.faults = {FaultAt(clean.trace, point.command(clean.trace), "power-cut")};
    const Ran cutOff =
        Run("cut", {"--emulate", EmulatorFile("protect-cut", {cut}), "update", "--yes"});
    ASSERT_EQ(cutOff.status, kPowerCutExit) << cutOff.Said();
    ASSERT_EQ(Flash(reader.persist), clean.flash) << "the cut came before the verify";
    EXPECT_NE(StatusBits(reader.persist), clean.statusBits);
    EXPECT_EQ(Journals().size(), 1u) << "the journal went before the protection was set";

    const Ran check = Run("check", {"--emulate", EmulatorFile("protect", {reader}), "check"});
    EXPECT_EQ(check.status, 0) << check.Said();
    EXPECT_EQ(StatusBits(reader.persist), clean.statusBits)
        << "the check left the flash unprotected";
    EXPECT_EQ(Flash(reader.persist), clean.flash);
    EXPECT_TRUE(Journals().empty());
  }
}

}  // namespace
}  // namespace kq::test
