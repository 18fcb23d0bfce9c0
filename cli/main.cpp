/*
 * Runs the command-line tool. main parses the arguments. Run builds the real or emulated ports,
 * the string resources, a progress board on standard error and a console, then dispatches the
 * command and reports its Outcome. JSON goes to standard output as one object, and text failures
 * with their hint go to standard error. Questions are offered only when standard input is a
 * terminal, and each one closes the board first. A failure to finish the ports turns a success
 * into a failure.
 */
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/display_width.h"
#include "cli/report_command.h"
#include "cli/shell_words.h"
#include "cli/terminal_prompts.h"
#include "platform/common/stop_guard.h"
#include "platform/common/terminal.h"
#include "res/embedded_resources.h"

namespace kq::cli {
namespace {

ProgressBoard::Mode BoardMode(const Arguments& args) {
  // JSON and --quiet draw no progress. Otherwise the board redraws in place only when stderr is a
  // terminal that accepts cursor moves; if not, it logs one line per phase.
  if (args.json || args.quiet)
    return ProgressBoard::Mode::kSilent;
  // Progress is no result: it goes to standard error, as the prompts and notices do.
  return IsTerminal(stderr) && EnableCursorMoves(stderr) ? ProgressBoard::Mode::kLive
                                                         : ProgressBoard::Mode::kLog;
}

void PrintJson(const nlohmann::json& json) {
  // dump(-1) writes the object on one line. ensure_ascii false keeps non-ASCII text as UTF-8, and
  // the replace handler substitutes invalid UTF-8 instead of throwing.
  std::printf("%s\n", json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// The result: one JSON object on standard output, or in text the failure and what to do next
// on standard error (the command has printed its own lines already).
int Report(const Outcome& outcome, bool json) {
  if (json) {
    PrintJson(outcome.json);
  } else if (outcome.exitStatus != kExitSuccess && !outcome.what.empty()) {
    const Language language = TerminalLanguage();
    std::fprintf(stderr, "%s%s\n", Words(language, TextId::kErrorPrefix).data(),
                 outcome.what.c_str());
    if (!outcome.next.empty())
      std::fprintf(stderr, "%s%s\n", Words(language, TextId::kHintPrefix).data(),
                   outcome.next.c_str());
  }
  return outcome.exitStatus;
}

// A command line the tool cannot run: the mistake, in the person's language, then the usage line.
int UsageError(const ParsedCommandLine& parsed) {
  Outcome outcome{kExitUsage, {{"result", "failed"}, {"message", parsed.error}}};
  // The message in the person's language is shown when there is one; the JSON message keeps the
  // parser's error.
  outcome.what = parsed.said.empty() ? parsed.error : parsed.said;
  const int status = Report(outcome, parsed.json);
  if (!parsed.json && !parsed.usage.empty()) {
    // The usage is wrapped one column short of the terminal width, because a line that fills the
    // last column wraps on some terminals.
    for (const std::string& line : WrappedLines(parsed.usage, TerminalColumns(stderr) - 1))
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  return status;
}

int UsageError(const std::string& message, bool json) {
  Outcome outcome{kExitUsage, {{"result", "failed"}, {"message", message}}};
  outcome.what = message;
  return Report(outcome, json);
}

// The command line as a shell would take it back: words with anything but plain characters
// are quoted.
std::string CommandLine(int argc, char** argv) {
  // The first word is a fixed program name, not argv[0], so the echoed command looks the same
  // however the tool was started.
  std::vector<std::string> words = {"kq4806-fwtool"};
  words.insert(words.end(), argv + 1, argv + argc);
  return ShellCommand(words);
}

std::unique_ptr<ToolPorts> MakePorts(const Arguments& args, std::string& error) {
  const TraceRequest trace{args.traceFile, args.traceData};
  if (args.emulateFile.empty())
    return MakeRealPorts(args.stateDirectory, trace, error);
  return MakeEmulatedPorts(args.emulateFile, trace, args.stateDirectory, error);
}

CommandOptions OptionsOf(const Arguments& args) {
  // The reader choice defaults to the first reader. --reader outranks --serial, which outranks
  // --port, and the journal id is kept alongside whichever was chosen.
  CommandOptions options{args.yes, args.file, args.force, ReaderChoice::First(), args.all};
  options.anonymise = args.anonymise;
  if (args.reader)
    options.choice = ReaderChoice::Index(*args.reader);
  else if (args.serial)
    options.choice = ReaderChoice::Serial(*args.serial);
  else if (args.port)
    options.choice = ReaderChoice::Place(*args.port);
  options.choice.journal = args.journal;
  return options;
}

// While the board draws, notices of stop requests clear its lines before they are printed.
class ProgressShared {
 public:
  // Sharing the board's live lines lets stop-request notices clear them; the destructor withdraws
  // them again.
  explicit ProgressShared(ProgressBoard& board) { ShareLiveProgress(board.Live()); }
  ~ProgressShared() { ShareLiveProgress(nullptr); }
  ProgressShared(const ProgressShared&) = delete;
  ProgressShared& operator=(const ProgressShared&) = delete;
};

int Run(const Arguments& args, const std::string& commandLine) {
  std::string error;
  std::unique_ptr<ToolPorts> ports = MakePorts(args, error);
  // A failure to build the ports is reported with kExitUsage, in JSON or as text.
  if (!ports)
    return UsageError(error, args.json);

  const Language language = TerminalLanguage();
  EmbeddedResources resources(StringTableLanguage(language));
  ProgressBoard board(BoardMode(args), stderr, language, [] { return TerminalColumns(stderr); });
  // shared is declared after board, so it is destroyed first and withdraws the live lines before
  // the board goes.
  const ProgressShared shared(board);
  Console console{args.json, stdout, nullptr, language, &board, commandLine};
  console.verbose = args.verbose;
  console.given = {args.emulateFile, args.stateDirectory};
  // Without a terminal on stdin, confirm and choose stay empty, and TerminalChooser then returns
  // no chooser.
  if (IsTerminal(stdin)) {
    console.confirm = [&board](const std::string& question) {
      board.Close();
      return AskOnTerminal(question);
    };
    console.choose = [&board, language](const std::string& question,
                                        const std::vector<std::string>& lines) {
      board.Close();
      return ChooseOnTerminal(question, lines, language);
    };
  }
  Outcome outcome;
  // update --all works without a ToolRun, report gets a host but no ToolRun, and every other
  // command goes through one ToolRun.
  if (args.command == "update" && args.all) {
    outcome = RunUpdateAll(*ports, resources, console, OptionsOf(args), kq::HoldStopRequests);
  } else if (args.command == "report") {
    TerminalHost host(resources, &board);
    outcome = RunReport(*ports, host, resources, console, OptionsOf(args));
  } else {
    TerminalHost host(resources, &board);
    host.SetFlashChangeWatcher(kq::HoldStopRequests);
    ToolRun run(*ports, host, resources, language);
    outcome = RunCommand(args.command, run, *ports, console, OptionsOf(args));
  }
  // The board is closed before Finish, so an error printed below starts on a line of its own.
  board.Close();

  // After a success, a finish error replaces the outcome. After a failure, it is only printed in
  // text mode, so the first failure keeps the exit status and the JSON.
  if (const std::string finishError = ports->Finish(); !finishError.empty()) {
    if (outcome.exitStatus == kExitSuccess) {
      outcome = Outcome{kExitFailed, {{"result", "failed"}, {"message", finishError}}};
      outcome.what = finishError;
    } else if (!args.json) {
      std::fprintf(stderr, "%s%s\n", Words(language, TextId::kErrorPrefix).data(),
                   finishError.c_str());
    }
  }
  return Report(outcome, args.json);
}

}  // namespace
}  // namespace kq::cli

int main(int argc, char** argv) {
  using namespace kq::cli;
  // The stop texts and the stop guard are installed before the command line is even parsed.
  kq::SetStopTexts(StopTextsIn(TerminalLanguage()));
  kq::InstallStopGuard();
  const ParsedCommandLine parsed =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), TerminalLanguage());
  // There is no run either on a parse error or when the parser produced text to print with its own
  // exit status.
  if (!parsed.run) {
    if (!parsed.error.empty())
      return UsageError(parsed);
    std::fputs(parsed.text.c_str(), stdout);
    return parsed.exitStatus;
  }
  return Run(*parsed.run, CommandLine(argc, argv));
}
