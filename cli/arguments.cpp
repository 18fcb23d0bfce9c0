#include "cli/arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>

#include "cli/tool_run.h"

namespace kq::cli {
namespace {

constexpr std::array kCommands = {"list",    "check", "update", "dump",  "restore",
                                  "backups", "image", "parts",  "report"};
// Options that take a value: the word after them is no command.
constexpr std::array kValueOptions = {"--emulate", "--trace", "--state-dir", "--reader",
                                      "--serial",  "--port",  "--journal"};

constexpr const char* kFooter =
    R"(Which reader (check, update, dump, restore, report): the first one found, as the window
does, unless --reader, --serial or --port names another; `list` shows the index, port and
serial numbers.

Exit status: 0 done; 1 the operation failed; 2 wrong use (an unknown command or option, a bad
--emulate file, update or restore without --yes when standard input is no terminal).)";

bool IsCommand(const std::string& word) {
  return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

// The first word that is neither an option nor an option's value: what the user meant as the
// command.
std::optional<std::string> CommandWord(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end()) {
      ++i;
      continue;
    }
    if (!word.empty() && word[0] != '-')
      return word;
  }
  return std::nullopt;
}

ParsedCommandLine UsageError(std::string error, bool json) {
  ParsedCommandLine parsed;
  parsed.exitStatus = kExitUsage;
  parsed.error = std::move(error);
  parsed.json = json;
  return parsed;
}

// What CLI11 cannot say: which options belong to which command.
std::string MisplacedOption(const Arguments& args) {
  const bool choosesReader = args.command == "check" || args.command == "update" ||
                             args.command == "dump" || args.command == "restore" ||
                             args.command == "report";
  const int readerOptions = (args.reader ? 1 : 0) + (args.serial ? 1 : 0) + (args.port ? 1 : 0);
  if (readerOptions > 0 && !choosesReader)
    return "--reader and --serial apply to check, update, dump, restore and report, and so does "
           "--port";
  if (readerOptions > 1)
    return "give --reader or --serial (or --port), not both";
  if (!args.journal.empty() && args.command != "check" && args.command != "update")
    return "--journal applies to check and update";
  if (!args.journal.empty() && args.all)
    return "update --all leaves readers that need a journal chosen alone: update each one with "
           "--journal";
  if (args.reader && *args.reader < 0)
    return "--reader takes the index `list` shows (0, 1, ...)";
  if (args.all && readerOptions > 0)
    return "update --all takes every reader: leave out --reader, --serial and --port";
  if (args.traceData && args.traceFile.empty())
    return "--trace-data goes with --trace FILE";
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words) {
  Arguments args;
  CLI::App app{"Checks and updates the firmware of KQ4806 USB SD-card readers."};
  app.name("kq4806-fwtool");
  app.footer(kFooter);
  app.require_subcommand(1);
  app.set_version_flag("--version", KQ_VERSION_TEXT, "print the version and exit");
  app.add_option("--emulate", args.emulateFile,
                 "use the emulated readers described in FILE instead of the real ones")
      ->type_name("FILE");
  app.add_option("--trace", args.traceFile,
                 "write every command sent to the readers to FILE, one JSON object a line")
      ->type_name("FILE");
  app.add_flag("--trace-data", args.traceData, "with --trace: also the data bytes of each command");
  app.add_flag("--json", args.json, "print one JSON object on standard output instead of text");
  app.add_flag("-q,--quiet", args.quiet, "no progress, only the result and errors");
  app.add_flag("--verbose", args.verbose, "also say what lies behind a failure, on standard error");
  app.add_option("--state-dir", args.stateDirectory,
                 "keep the update journals and backups in DIR instead of the usual place")
      ->type_name("DIR");
  app.add_option("--reader", args.reader, "the reader with this index, as `list` shows it")
      ->type_name("N");
  app.add_option("--serial", args.serial, "the reader with this serial number")->type_name("TEXT");
  app.add_option("--port", args.port, "the reader plugged in at this USB port, as `list` shows it")
      ->type_name("LOCATION");
  app.add_option("--journal", args.journal,
                 "for a reader whose update was cut off: finish it with this journal, which the "
                 "tool lists when nothing proves which journal is the reader's")
      ->type_name("ID");

  const auto command = [&](const char* name, const char* help) {
    CLI::App* sub = app.add_subcommand(name, help);
    sub->fallthrough();  // the global options may follow the command
    return sub;
  };
  command("list", "the readers found: index, device, USB location, ids, serial, storage, flash");
  command("check", "read the reader's firmware and say whether an update is due");
  CLI::App* update = command("update", "check, then update the reader (asks first)");
  update->add_flag("-y,--yes", args.yes, "do not ask for confirmation");
  update->add_flag("--all", args.all, "update every reader found, side by side");
  CLI::App* dump = command("dump", "write what the check read from the reader to FILE");
  dump->add_option("FILE", args.file, "the file to write")->required();
  dump->add_flag("--force", args.force, "overwrite FILE when it exists");
  CLI::App* restore =
      command("restore", "write a backup, or a file dump wrote, back to the reader");
  restore->add_option("FILE", args.file, "the image to write")->required();
  restore->add_flag("-y,--yes", args.yes, "do not ask for confirmation");
  restore->add_flag(
      "--force", args.force,
      "with --yes: also write a file that gives the reader another reader's identity");
  command("backups", "the backups kept of the readers, newest first");
  command("image", "the firmware the tool carries: sizes and version texts");
  command("parts", "the flash parts the tool supports: row, maker, size, identification, timing");
  CLI::App* report =
      command("report", "a bug report: list and check with every command recorded, in FILE");
  report->add_option("FILE", args.file, "the file to write")->required();
  report->add_flag("--force", args.force, "overwrite FILE when it exists");
  report->add_flag("--anonymise", args.anonymise,
                   "replace the reader's serial number by a placeholder everywhere");

  const bool jsonWanted = std::find(words.begin(), words.end(), "--json") != words.end();
  try {
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    ParsedCommandLine parsed;
    parsed.text = app.help();
    return parsed;
  } catch (const CLI::CallForVersion&) {
    ParsedCommandLine parsed;
    parsed.text = std::string(KQ_VERSION_TEXT) + "\n";
    return parsed;
  } catch (const CLI::ParseError& e) {
    if (const auto word = CommandWord(words); word && !IsCommand(*word))
      return UsageError("unknown command " + *word + " (see --help)", jsonWanted);
    if (!CommandWord(words))
      return UsageError(
          "no command given: list, check, update, dump, restore, backups, image, parts or report "
          "(see --help)",
          jsonWanted);
    return UsageError(std::string(e.what()) + " (see --help)", jsonWanted);
  }
  args.command = app.get_subcommands().front()->get_name();
  if (const std::string misplaced = MisplacedOption(args); !misplaced.empty())
    return UsageError(misplaced, args.json);
  ParsedCommandLine parsed;
  parsed.run = std::move(args);
  return parsed;
}

}  // namespace kq::cli
