#include "cli/arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>

#include "cli/argument_mistakes.h"
#include "cli/tool_run.h"

namespace kq::cli {
namespace {

constexpr const char* kFooter =
    R"(Which reader (check, update, dump, restore, report): the first one found, as the window
does, unless --reader, --serial or --port names another; `list` shows the index, port and
serial numbers.

Exit status: 0 done; 1 the operation failed; 2 wrong use (an unknown command or option, a bad
--emulate file, update or restore without --yes when standard input is no terminal).)";

ParsedCommandLine UsageError(Mistake mistake, bool json) {
  ParsedCommandLine parsed;
  parsed.exitStatus = kExitUsage;
  parsed.error = std::move(mistake.english);
  parsed.said = std::move(mistake.said);
  parsed.usage = std::move(mistake.usage);
  parsed.json = json;
  return parsed;
}

// A mistake in the words of one of the lines.
Mistake Misplaced(const Arguments& args, FlowLine line, Language language) {
  return {std::string(Say(Language::kEnglish, line)) + " (see --help)",
          std::string(Say(language, line)), UsageLine(args.command, language)};
}

// What CLI11 cannot say: which options belong to which command.
std::optional<Mistake> MisplacedOption(const Arguments& args, Language language) {
  const bool choosesReader = args.command == "check" || args.command == "update" ||
                             args.command == "dump" || args.command == "restore" ||
                             args.command == "report";
  const int readerOptions = (args.reader ? 1 : 0) + (args.serial ? 1 : 0) + (args.port ? 1 : 0);
  if (readerOptions > 0 && !choosesReader)
    return Misplaced(args, FlowLine::kReaderOptionsFor, language);
  if (readerOptions > 1)
    return Misplaced(args, FlowLine::kOneReaderOption, language);
  if (!args.journal.empty() && args.command != "check" && args.command != "update")
    return Misplaced(args, FlowLine::kJournalFor, language);
  if (!args.journal.empty() && args.all)
    return Misplaced(args, FlowLine::kJournalNotWithAll, language);
  if (args.reader && *args.reader < 0) {
    const auto said = [&](Language in) {
      return Fill(
          Fill(Say(in, FlowLine::kBadValue), {{"expects", Say(in, FlowLine::kExpectsReaderIndex)}}),
          {{"option", "--reader"}, {"value", std::to_string(*args.reader)}});
    };
    return Mistake{said(Language::kEnglish) + " (see --help)", said(language),
                   UsageLine(args.command, language)};
  }
  if (args.all && readerOptions > 0)
    return Misplaced(args, FlowLine::kAllWithReader, language);
  if (args.traceData && args.traceFile.empty())
    return Misplaced(args, FlowLine::kTraceDataWithTrace, language);
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words, Language language) {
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
    Mistake mistake = FindMistake(words, language);
    if (mistake.said.empty()) {  // none of those we know: CLI11's own words
      mistake.english = std::string(e.what()) + " (see --help)";
      mistake.said = e.what();
      mistake.usage = UsageLine({}, language);
    }
    return UsageError(std::move(mistake), jsonWanted);
  }
  args.command = app.get_subcommands().front()->get_name();
  // CLI11 takes an option for the value of the option before it (`--port --yes`).
  if (Mistake mistake = FindMistake(words, language); mistake.valueMissing)
    return UsageError(std::move(mistake), args.json);
  if (auto misplaced = MisplacedOption(args, language))
    return UsageError(std::move(*misplaced), args.json);
  ParsedCommandLine parsed;
  parsed.run = std::move(args);
  return parsed;
}

}  // namespace kq::cli
