#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli/cli_texts.h"
#include "cli/progress_board.h"
#include "cli/suggested_command.h"
#include "cli/tool_run.h"
#include "procedures/reader_choice.h"

namespace kq::cli {

// How a command talks to the person at the terminal.
struct Console {
  bool json = false;
  std::FILE* out = stdout;
  // Asks a yes/no question; true only for an explicit yes. Empty when there is no one to ask
  // (standard input is no terminal).
  std::function<bool(const std::string& question)> confirm;
  Language language = Language::kEnglish;
  // Where the progress is drawn; results are printed once it is closed.
  ProgressBoard* board = nullptr;
  // The command line as typed, for advice that says what to run instead.
  std::string commandLine = "kq4806-fwtool";
  // The options every command the tool suggests carries again.
  GivenOptions given = {};
  // Asks the person to pick one of the numbered lines (the question comes first); the index
  // picked, or nothing. Empty when there is no one to ask.
  std::function<std::optional<std::size_t>(const std::string& question,
                                           const std::vector<std::string>& lines)>
      choose = {};
  // --verbose: the internal detail behind a failure goes to `errors`.
  bool verbose = false;
  std::FILE* errors = stderr;
};

// What the command line gives beside the command's name.
struct CommandOptions {
  bool assumeYes = false;  // update, restore: do not ask
  std::string file;        // dump: where to write; restore: what to write
  // dump, report: overwrite; restore: write a file that gives the reader another reader's
  // identity
  bool force = false;
  ReaderChoice choice = ReaderChoice::First();  // with the journal chosen for it (--journal)
  bool all = false;                             // update: every reader found
  bool anonymise = false;                       // report: the serial number replaced
};

// Runs the command of that name on one reader (or none): list, check, update, dump, restore,
// backups or image.
Outcome RunCommand(const std::string& command, ToolRun& run, ToolPorts& ports,
                   const Console& console, const CommandOptions& options);

// update --all: every reader found, each on its own thread under its own lock, then a table.
Outcome RunUpdateAll(ToolPorts& ports, const Resources& resources, const Console& console,
                     const CommandOptions& options,
                     const std::function<void(bool)>& flashChangeWatcher);

// "Load SNF failed!": the carried image cannot be loaded.
Outcome ImageMissing(ToolRun& run);
// Whom to ask before writing: without a terminal on standard input and without --yes nobody can
// answer, and `command` refuses (exit status 2) before it does anything.
std::optional<Outcome> NobodyToAsk(const Console& console, const CommandOptions& options,
                                   const char* command);

// No reader at all: not plugged in, or not reachable with this run's rights (then with what to
// run instead).
Outcome NoReader(ToolRun& run, ToolPorts& ports, const Console& console);

// Prints a line of the command's own (not in JSON mode), below the progress.
void Say(const Console& console, const std::string& line);
// Prints a line of detail for the person (--verbose) on the console's errors, in JSON mode too.
void Tell(const Console& console, const std::string& line);

// Readers are attached but out of this run's reach: what keeps them out comes first (not
// "connect a device"), followed by what to run instead.
Outcome OutOfReach(Outcome outcome, const std::string& problem, const ToolPorts& ports,
                   const Console& console);

}  // namespace kq::cli
