#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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
constexpr int kStoppedExit = 130;   // how it ends when asked twice to stop during a write

class InterruptedUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kq_interrupted_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The emulator file of one reader whose flash lives in `persist`.
  std::string EmulatorFile(const std::string& persist, const std::string& faults = "[]",
                           const std::string& pace = "virtual") {
    const fs::path path = root_ / (persist + ".json");
    std::ofstream(path) << R"({"pace":")" << pace
                        << R"(","readers":[{"chipType":1,"flash":{"row":61},"firmware":"old",)"
                        << R"("serial":"QUINTRELMP000000042","persist":")"
                        << (root_ / persist).string() << R"(","faults":)" << faults << "}]}";
    return path.string();
  }

  fs::path Outputs(const std::string& step) {
    fs::create_directories(root_ / step);
    return root_ / step;
  }

  struct Ran {
    int status;
    Json json;
    std::string errors;
  };
  // Runs the tool to its end with --json; every run of a case shares one home.
  Ran Run(const std::string& step, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--json", "--state-dir", StateDirectory().string()});
    ToolProcess tool(KQ_FWTOOL_PATH, root_ / "home", Outputs(step), std::move(arguments));
    EXPECT_TRUE(tool.started());
    const int status = tool.Wait();
    const std::string output = tool.Output();
    return {status, Json::parse(output.empty() ? "{}" : output, nullptr, false), tool.Errors()};
  }

  std::vector<uint8_t> Flash(const std::string& persist) const {
    const std::string bytes = ToolProcess::Read(root_ / persist);
    return {bytes.begin(), bytes.end()};
  }
  // The tool runs as root in CI, whose records would otherwise go to /var/lib.
  fs::path StateDirectory() const { return root_ / "state"; }
  bool NoJournalLeft() const {
    const fs::path journals = StateDirectory() / "emulated/journals";
    if (!fs::exists(journals))
      return true;
    return std::none_of(
        fs::directory_iterator(journals), fs::directory_iterator(),
        [](const fs::directory_entry& e) { return e.path().extension() == ".journal"; });
  }

  // What a fresh check and a fresh update of the interrupted reader must do: the check tells of
  // the interrupted update when the reader lost its signature, the update ends with the exact
  // image of a clean update, and no journal is left.
  void FinishAfresh(const std::string& persist, bool interrupted) {
    const std::string file = EmulatorFile(persist);
    const Ran check = Run("fresh-check", {"--emulate", file, "check"});
    EXPECT_EQ(check.status, 0) << check.json.dump();
    EXPECT_EQ(check.json.value("interrupted", false), interrupted) << check.json.dump();
    if (interrupted) {
      EXPECT_EQ(check.json["messageId"], 544);
      EXPECT_EQ(check.json["updateOffered"], true);
      EXPECT_TRUE(check.json.contains("journal"));
    }
    const Ran update = Run("fresh-update", {"--emulate", file, "update", "--yes"});
    EXPECT_EQ(update.status, 0) << update.json.dump() << update.errors;
    EXPECT_EQ(Flash(persist), clean_.flash);
    EXPECT_TRUE(NoJournalLeft());
  }

  // A clean check + update in a corner of its own: its commands, and the flash it leaves.
  struct Clean {
    std::vector<Command> trace;
    std::vector<uint8_t> flash;
  };
  void RunClean() {
    const fs::path trace = root_ / "clean.trace";
    const Ran clean = Run("clean", {"--emulate", EmulatorFile("clean.bin"), "--trace",
                                    trace.string(), "update", "--yes"});
    ASSERT_EQ(clean.status, 0) << clean.json.dump() << clean.errors;
    clean_.trace = ParseTrace(ToolProcess::Read(trace));
    clean_.flash = Flash("clean.bin");
    ASSERT_TRUE(NoJournalLeft());
  }

  fs::path root_;
  Clean clean_;
};

// Where the power goes: the command it strikes (it never reaches the flash), as an index of the
// clean run's trace, and whether a fresh check finds the update interrupted: its journal is left
// and the reader does not hold the whole image yet (its old firmware whole counts as such: the
// job the person asked for is not done).
struct CutPoint {
  const char* name;
  std::function<std::size_t(const std::vector<Command>&)> command;
  bool interrupted;
};

const CutPoint kCutPoints[] = {
    // The journal and the backup are written; the first command that would change the flash
    // (the write enable before the protection is switched off) is struck.
    {"just after the journal", [](const auto& t) { return Nth(t, kSpiOut, 0); }, true},
    {"at the chip erase", [](const auto& t) { return Nth(t, kChipErase, 0); }, true},
    {"during the erase", [](const auto& t) { return Nth(t, kChipErase, 0) + 1; }, true},
    {"early in the write", [](const auto& t) { return Nth(t, kPageProgram, 1); }, true},
    {"in the middle of the write",
     [](const auto& t) { return Nth(t, kPageProgram, CountOf(t, kPageProgram, t.size()) / 2); },
     true},
    // The first page, with the signature, is written last.
    {"at the last page",
     [](const auto& t) { return Nth(t, kPageProgram, CountOf(t, kPageProgram, t.size()) - 1); },
     true},
    {"during the read-back",
     [](const auto& t) {
       const std::size_t lastProgram = Nth(t, kPageProgram, CountOf(t, kPageProgram, t.size()) - 1);
       const std::size_t readsBefore = CountOf(t, kFlashRead, lastProgram);
       return Nth(t, kFlashRead, readsBefore + 100);
     },
     false},
    {"before the restart", [](const auto& t) { return Nth(t, kRestart, 0); }, false},
};

TEST_F(InterruptedUpdateTest, PowerCutAnywhereInTheUpdateIsFinishedByAFreshRun) {
  RunClean();
  for (const CutPoint& cut : kCutPoints) {
    SCOPED_TRACE(cut.name);
    const std::size_t index = cut.command(clean_.trace);
    ASSERT_LT(index, clean_.trace.size());
    const Command struck = clean_.trace[index];
    const std::size_t before = CountOf(
        clean_.trace, [&](const Command& c) { return c.opcode == struck.opcode; }, index);
    char opcode[3];
    std::snprintf(opcode, sizeof opcode, "%02x", struck.opcode);
    const std::string persist = std::string("cut-") + std::to_string(index) + ".bin";
    const std::string faults = R"([{"opcode":")" + std::string(opcode) + R"(","after":)" +
                               std::to_string(before) + R"(,"effect":"power-cut"}])";

    const Ran cut_off = Run("cut", {"--emulate", EmulatorFile(persist, faults), "update", "--yes"});
    EXPECT_EQ(cut_off.status, kPowerCutExit) << cut_off.json.dump() << cut_off.errors;
    FinishAfresh(persist, cut.interrupted);
  }
}

// The page programs a tool's trace holds so far (its last line may still be half-written).
std::size_t PageProgramsIn(const fs::path& trace) {
  const std::string text = ToolProcess::Read(trace);
  const std::vector<Command> commands = ParseTrace(text.substr(0, text.rfind('\n') + 1));
  return CountOf(commands, kPageProgram, commands.size());
}

// Waits until the running tool's trace holds this many page programs.
bool WaitForPagePrograms(const fs::path& trace, std::size_t count) {
  return Eventually([&] { return PageProgramsIn(trace) >= count; });
}

// A stop has to land while the tool writes. On a busy machine the tool may finish the write
// (or the whole update) before the test's signal arrives; such a run proves nothing either way
// and is done again, on a reader with the old firmware again, a few times at most. Whether the
// write was cut off is read from the trace: the page with the signature is programmed last, so
// a run that sent fewer programs than the clean one left the reader unsigned.
constexpr int kStopAttempts = 5;

TEST_F(InterruptedUpdateTest, KilledInTheMiddleOfTheWriteIsFinishedByAFreshRun) {
  RunClean();
  const std::size_t programs = CountOf(clean_.trace, kPageProgram, clean_.trace.size());
  bool killedInTheWrite = false;
  for (int attempt = 0; attempt < kStopAttempts && !killedInTheWrite; ++attempt) {
    fs::remove(root_ / "killed.bin");
    const fs::path trace = root_ / "killed.trace";
    ToolProcess tool(
        KQ_FWTOOL_PATH, root_ / "home", Outputs("killed"),
        {"--state-dir", StateDirectory().string(), "--emulate",
         EmulatorFile("killed.bin", "[]", "device"), "--trace", trace.string(), "update", "--yes"});
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(WaitForPagePrograms(trace, 40));
    tool.Signal(SIGKILL);
    const int status = tool.Wait();
    ASSERT_TRUE(status == 128 + SIGKILL || status == 0) << status << tool.Errors();
    killedInTheWrite = status == 128 + SIGKILL && PageProgramsIn(trace) < programs;
  }
  ASSERT_TRUE(killedInTheWrite) << "the write ended before every kill";
  FinishAfresh("killed.bin", /*interrupted=*/true);
}

TEST_F(InterruptedUpdateTest, OneStopRequestDuringTheWriteIsHeldBackTwoStopTheTool) {
  RunClean();
  // Ctrl-C, Ctrl-\ and Ctrl-Z alike: each is a request to stop, held back.
  for (const int request : {SIGINT, SIGQUIT, SIGTSTP}) {
    bool heldBack = false;
    for (int attempt = 0; attempt < kStopAttempts && !heldBack; ++attempt) {
      fs::remove(root_ / "once.bin");
      const fs::path trace = root_ / "once.trace";
      fs::remove(trace);
      ToolProcess tool(
          KQ_FWTOOL_PATH, root_ / "home", Outputs("once"),
          {"--state-dir", StateDirectory().string(), "--emulate",
           EmulatorFile("once.bin", "[]", "device"), "--trace", trace.string(), "update", "--yes"});
      ASSERT_TRUE(WaitForPagePrograms(trace, 20));
      tool.Signal(request);
      // A Ctrl-Z that was not held back stopped the tool: it goes on once that is seen.
      Eventually([&] {
        return tool.Errors().find("again") != std::string::npos || tool.Ended() || tool.Stopped();
      });
      tool.Signal(SIGCONT);
      const int status = tool.Wait();
      heldBack = tool.Errors().find("press Ctrl-C again to stop anyway") != std::string::npos;
      if (heldBack) {
        // Held back, the request lets the update go on to its end and write the whole image.
        EXPECT_EQ(status, 0) << tool.Errors();
        EXPECT_EQ(Flash("once.bin"), clean_.flash);
      }
    }
    EXPECT_TRUE(heldBack) << "the update ended before every stop request " << request;
  }

  const std::size_t programs = CountOf(clean_.trace, kPageProgram, clean_.trace.size());
  bool stoppedInTheWrite = false;
  for (int attempt = 0; attempt < kStopAttempts && !stoppedInTheWrite; ++attempt) {
    fs::remove(root_ / "twice.bin");
    const fs::path trace = root_ / "twice.trace";
    fs::remove(trace);
    ToolProcess tool(
        KQ_FWTOOL_PATH, root_ / "home", Outputs("twice"),
        {"--state-dir", StateDirectory().string(), "--emulate",
         EmulatorFile("twice.bin", "[]", "device"), "--trace", trace.string(), "update", "--yes"});
    ASSERT_TRUE(WaitForPagePrograms(trace, 20));
    tool.Signal(SIGTERM);
    // The first request is held back with a warning; the second stops the tool at once.
    Eventually([&] { return tool.Errors().find("again") != std::string::npos || tool.Ended(); });
    const bool warned = tool.Errors().find("again") != std::string::npos;
    tool.Signal(SIGINT);
    const int status = tool.Wait();
    // On a busy machine the write may end between the two requests; the second then stops the
    // tool as it stops any program, and proves nothing. A run whose trace shows the write cut
    // off was stopped while the flash changed, and must say so.
    const bool inTheWrite = warned && PageProgramsIn(trace) < programs;
    if (inTheWrite) {
      EXPECT_EQ(status, kStoppedExit) << tool.Errors();
      // The second request says what the reader is left as, and what finishes it.
      EXPECT_NE(tool.Errors().find("stopped: the reader's update is left unfinished"),
                std::string::npos)
          << tool.Errors();
      EXPECT_NE(tool.Errors().find("update` finish it"), std::string::npos) << tool.Errors();
    }
    stoppedInTheWrite = inTheWrite && status == kStoppedExit;
  }
  ASSERT_TRUE(stoppedInTheWrite) << "the update ended before every pair of stop requests";
  FinishAfresh("twice.bin", /*interrupted=*/true);
}

// Where a stop request lands: the command of the clean run's trace at which the tool is held
// (the emulator's "stop": it stops itself there until continued) while the request is sent.
struct StopPoint {
  const char* phase;
  std::function<std::size_t(const std::vector<Command>&)> command;
};

const StopPoint kBeforeTheErase{"the check's reads",
                                [](const auto& t) { return Nth(t, kFlashRead, 3); }};
const StopPoint kErase{"the erase", [](const auto& t) { return Nth(t, kChipErase, 0); }};
const StopPoint kWrite{"the write", [](const auto& t) {
                         return Nth(t, kPageProgram, CountOf(t, kPageProgram, t.size()) / 2);
                       }};
const StopPoint kReadBack{"the read-back", [](const auto& t) {
                            const std::size_t lastProgram = LastBefore(t, kPageProgram, t.size());
                            return Nth(t, kFlashRead, CountOf(t, kFlashRead, lastProgram) + 50);
                          }};
const StopPoint kRestartPoint{"the restart", [](const auto& t) { return Nth(t, kRestart, 0); }};

// One rule, in every phase: from the erase to the end of the update the first request to stop is
// answered with a warning and the update goes on; a second one, whatever phase it lands in,
// stops the tool. Before the erase a request stops the tool as it stops any program, and nothing
// has been written. The tool is held at known commands, so no case depends on timing.
TEST_F(InterruptedUpdateTest, TheFirstStopRequestOfAnUpdateIsHeldBackTheSecondStopsItInAnyPhase) {
  RunClean();
  struct Case {
    std::vector<StopPoint> requests;
    bool stopped;
  };
  const Case cases[] = {
      {{kBeforeTheErase}, true},          {{kErase, kWrite}, true}, {{kWrite, kReadBack}, true},
      {{kReadBack, kRestartPoint}, true}, {{kErase}, false},        {{kReadBack}, false},
      {{kRestartPoint}, false},
  };
  for (const Case& c : cases) {
    std::string name;
    Json faults = Json::array();
    for (const StopPoint& point : c.requests) {
      name += std::string(name.empty() ? "" : ", then ") + point.phase;
      faults.push_back(FaultAt(clean_.trace, point.command(clean_.trace), "stop"));
    }
    SCOPED_TRACE(name);
    fs::remove(root_ / "held.bin");
    fs::remove(root_ / "held.bin.status");
    ToolProcess tool(KQ_FWTOOL_PATH, root_ / "home", Outputs("held"),
                     {"--state-dir", StateDirectory().string(), "--emulate",
                      EmulatorFile("held.bin", faults.dump()), "update", "--yes"});
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
      ASSERT_TRUE(tool.WaitStopped()) << tool.Errors();
      tool.Signal(SIGINT);
      tool.Signal(SIGCONT);
    }
    const int status = tool.Wait();
    const std::string said = tool.Errors();
    if (!c.stopped) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_NE(said.find("press Ctrl-C again to stop anyway"), std::string::npos) << said;
      EXPECT_EQ(Flash("held.bin"), clean_.flash);
    } else if (c.requests.size() == 1) {
      EXPECT_EQ(status, 128 + SIGINT) << said;
      EXPECT_EQ(said.find("again"), std::string::npos) << said;
      EXPECT_NE(Flash("held.bin"), clean_.flash) << "nothing written";
    } else {
      EXPECT_EQ(status, kStoppedExit) << said;
      EXPECT_NE(said.find("press Ctrl-C again to stop anyway"), std::string::npos) << said;
      EXPECT_NE(said.find("stopped: the reader's update is left unfinished"), std::string::npos)
          << said;
    }
  }
}

}  // namespace
}  // namespace kq::test
