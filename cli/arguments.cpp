#include "cli/arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>

#include "cli/argument_mistakes.h"
#include "cli/help_formatter.h"
#include "cli/tool_run.h"

namespace kq::cli {
namespace {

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
Mistake Misplaced(const Arguments& args, TextId line, Language language) {
  return {std::string(Words(Language::kEnglish, line)) + " (see --help)",
          std::string(Words(language, line)), UsageLine(args.command, language)};
}

// What CLI11 cannot say: which options belong to which command.
std::optional<Mistake> MisplacedOption(const Arguments& args, Language language) {
  const bool choosesReader = args.command == "check" || args.command == "update" ||
                             args.command == "dump" || args.command == "restore" ||
                             args.command == "report";
  const int readerOptions = (args.reader ? 1 : 0) + (args.serial ? 1 : 0) + (args.port ? 1 : 0);
  if (readerOptions > 0 && !choosesReader)
    return Misplaced(args, TextId::kReaderOptionsFor, language);
  if (readerOptions > 1)
    return Misplaced(args, TextId::kOneReaderOption, language);
  if (!args.journal.empty() && args.command != "check" && args.command != "update")
    return Misplaced(args, TextId::kJournalFor, language);
  if (!args.journal.empty() && args.all)
    return Misplaced(args, TextId::kJournalNotWithAll, language);
  if (args.reader && *args.reader < 0) {
    const auto said = [&](Language in) {
      return Fill(
          Fill(Words(in, TextId::kBadValue), {{"expects", Words(in, TextId::kExpectsReaderIndex)}}),
          {{"option", "--reader"}, {"value", std::to_string(*args.reader)}});
    };
    return Mistake{said(Language::kEnglish) + " (see --help)", said(language),
                   UsageLine(args.command, language)};
  }
  if (args.all && readerOptions > 0)
    return Misplaced(args, TextId::kAllWithReader, language);
  if (args.traceData && args.traceFile.empty())
    return Misplaced(args, TextId::kTraceDataWithTrace, language);
  return std::nullopt;
}

// CLI11's own words in the help: the usage line's badges and the lists' headings. Set before the
// options and commands are added, which take their group and the help flag from here.
void SpeakHelpIn(CLI::App& app, Language language) {
  const auto help = [language](TextId text) { return std::string(Words(language, text)); };
  const auto formatter = std::make_shared<HelpFormatter>();
  app.formatter(formatter);
  formatter->label("Usage", help(TextId::kHelpUsageLabel));
  formatter->label("OPTIONS", help(TextId::kHelpOptionsBadge));
  formatter->label("SUBCOMMAND", help(TextId::kHelpCommandBadge));
  formatter->label("Positionals", help(TextId::kHelpPositionalsHeading));
  formatter->label("REQUIRED", help(TextId::kHelpRequired));
  app.option_defaults()->group(help(TextId::kHelpOptionsHeading));
  app.set_help_flag("-h,--help", help(TextId::kHelpHelp));
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words, Language language) {
  Arguments args;
  const auto help = [language](TextId text) { return std::string(Words(language, text)); };
  CLI::App app{help(TextId::kHelpAbout)};
  app.name("kq4806-fwtool");
  SpeakHelpIn(app, language);
  app.footer(help(TextId::kHelpFooter));
  app.require_subcommand(1);
  app.set_version_flag("--version", KQ_VERSION_TEXT, help(TextId::kHelpVersion));
  app.add_option("--emulate", args.emulateFile, help(TextId::kHelpEmulate))->type_name("FILE");
  app.add_option("--trace", args.traceFile, help(TextId::kHelpTrace))->type_name("FILE");
  app.add_flag("--trace-data", args.traceData, help(TextId::kHelpTraceData));
  app.add_flag("--json", args.json, help(TextId::kHelpJson));
  app.add_flag("-q,--quiet", args.quiet, help(TextId::kHelpQuiet));
  app.add_flag("--verbose", args.verbose, help(TextId::kHelpVerbose));
  app.add_option("--state-dir", args.stateDirectory, help(TextId::kHelpStateDir))->type_name("DIR");
  app.add_option("--reader", args.reader, help(TextId::kHelpReader))->type_name("N");
  app.add_option("--serial", args.serial, help(TextId::kHelpSerial))->type_name("TEXT");
  app.add_option("--port", args.port, help(TextId::kHelpPort))->type_name("LOCATION");
  app.add_option("--journal", args.journal, help(TextId::kHelpJournal))->type_name("ID");

  const std::string commandsHeading = help(TextId::kHelpCommandsHeading);
  const auto command = [&](const char* name, TextId text) {
    CLI::App* sub = app.add_subcommand(name, help(text));
    sub->group(commandsHeading);
    // CLI11 gives a command its help flag before the option group it inherits: again, to file
    // the flag under the same heading as the command's other options.
    sub->set_help_flag("-h,--help", help(TextId::kHelpHelp));
    sub->fallthrough();  // the global options may follow the command
    return sub;
  };
  command("list", TextId::kHelpList);
  command("check", TextId::kHelpCheck);
  CLI::App* update = command("update", TextId::kHelpUpdate);
  update->add_flag("-y,--yes", args.yes, help(TextId::kHelpYes));
  update->add_flag("--all", args.all, help(TextId::kHelpAll));
  CLI::App* dump = command("dump", TextId::kHelpDump);
  dump->add_option("FILE", args.file, help(TextId::kHelpFileToWrite))->required();
  dump->add_flag("--force", args.force, help(TextId::kHelpOverwrite));
  CLI::App* restore = command("restore", TextId::kHelpRestore);
  restore->add_option("FILE", args.file, help(TextId::kHelpImageToWrite))->required();
  restore->add_flag("-y,--yes", args.yes, help(TextId::kHelpYes));
  restore->add_flag("--force", args.force, help(TextId::kHelpRestoreForce));
  command("backups", TextId::kHelpBackups);
  command("image", TextId::kHelpImage);
  command("parts", TextId::kHelpParts);
  CLI::App* report = command("report", TextId::kHelpReport);
  report->add_option("FILE", args.file, help(TextId::kHelpFileToWrite))->required();
  report->add_flag("--force", args.force, help(TextId::kHelpOverwrite));
  report->add_flag("--anonymise", args.anonymise, help(TextId::kHelpAnonymise));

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
