/*
 * Picks a command by its name and holds the console and failure helpers the commands share. Say
 * writes to standard output only outside JSON mode, while Tell always writes to the error stream.
 * Both close the progress board first and flush at once. The outcome helpers put English text in
 * the JSON and the person's language in the words, adding advice where there is any.
 */
#include "cli/commands.h"

#include "cli/command_runs.h"
#include "cli/parts_command.h"

namespace kq::cli {

Outcome OutOfReach(Outcome outcome, const std::string& problem, const ToolPorts& ports,
                   const Console& console) {
  // The JSON keeps the English problem both as message and as accessProblem; the words come in the
  // console's language.
  outcome.json["message"] = problem;
  outcome.json["accessProblem"] = problem;
  outcome.what = ports.AccessProblem(console.language);
  if (console.verbose) {
    if (const std::string detail = ports.AccessDetail(console.language); !detail.empty())
      Tell(console, detail);
  }
  // Advice is asked for in English first; if that is empty, no advice is given in either language.
  const std::string advice = ports.RightsAdvice(console.commandLine, Language::kEnglish);
  if (!advice.empty())
    outcome.Advise(advice, ports.RightsAdvice(console.commandLine, console.language));
  return outcome;
}

void Tell(const Console& console, const std::string& line) {
  if (console.board != nullptr)
    console.board->Close();
  std::fprintf(console.errors, "%s\n", line.c_str());
  std::fflush(console.errors);
}

void Say(const Console& console, const std::string& line) {
  if (console.json)
    return;
  if (console.board != nullptr)
    console.board->Close();
  std::fprintf(console.out, "%s\n", line.c_str());
  std::fflush(console.out);
}

Outcome NoReader(ToolRun& run, ToolPorts& ports, const Console& console) {
  Outcome outcome = run.Failure(msg::kConnectDevice);
  const std::string problem = ports.AccessProblem(Language::kEnglish);
  // An empty English access problem leaves the plain connect-device failure as it is.
  return problem.empty() ? outcome : OutOfReach(std::move(outcome), problem, ports, console);
}

Outcome ImageMissing(ToolRun& run) {
  Outcome outcome = run.Failure(0, "Load SNF failed!");
  outcome.what = Words(run.language(), TextId::kImageMissing);
  return AdviseIn(outcome, run.language(), TextId::kReinstall);
}

std::optional<Outcome> NobodyToAsk(const Console& console, const CommandOptions& options,
                                   const char* command) {
  // With --yes, or a console that can ask, nothing is returned and the command goes on.
  if (options.assumeYes || console.confirm)
    return std::nullopt;
  Outcome outcome{
      kExitUsage,
      {{"result", "failed"},
       {"message", Words(Language::kEnglish, TextId::kNeedsYes, {{"command", command}})}}};
  outcome.what = Words(console.language, TextId::kNeedsYes, {{"command", command}});
  return AdviseIn(outcome, console.language, TextId::kUseYes);
}

Outcome RunCommand(const std::string& command, ToolRun& run, ToolPorts& ports,
                   const Console& console, const CommandOptions& options) {
  if (command == "list")
    return RunList(run, ports, console);
  if (command == "check")
    return RunCheck(run, ports, console, options);
  if (command == "update")
    return RunUpdate(run, ports, console, options);
  if (command == "dump")
    return RunDump(run, ports, console, options);
  if (command == "image")
    return RunImage(run, console);
  if (command == "restore")
    return RunRestore(run, ports, console, options);
  if (command == "backups")
    return RunBackups(ports, console);
  if (command == "parts")
    return RunParts(console);
  // Any other name is a usage error, with the same English text in both the JSON and the words.
  Outcome outcome{kExitUsage, {{"result", "failed"}, {"message", "unknown command " + command}}};
  outcome.what = outcome.json["message"].get<std::string>();
  return outcome;
}

}  // namespace kq::cli
