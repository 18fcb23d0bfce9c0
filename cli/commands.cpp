#include "cli/commands.h"

#include "cli/command_runs.h"
#include "cli/parts_command.h"

namespace kq::cli {

Outcome OutOfReach(Outcome outcome, const std::string& problem, const ToolPorts& ports,
                   const Console& console) {
  outcome.json["message"] = problem;
  outcome.json["accessProblem"] = problem;
  outcome.what = problem;
  if (const std::string advice = ports.RightsAdvice(console.commandLine); !advice.empty())
    outcome.Advise(advice);
  return outcome;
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
  const std::string problem = ports.AccessProblem();
  return problem.empty() ? outcome : OutOfReach(std::move(outcome), problem, ports, console);
}

Outcome ImageMissing(ToolRun& run) {
  Outcome outcome = run.Failure(0, "Load SNF failed!");
  outcome.what = "the firmware this tool carries could not be loaded";
  return outcome.Advise("reinstall the tool");
}

std::optional<Outcome> NobodyToAsk(const Console& console, const CommandOptions& options,
                                   const char* command) {
  if (options.assumeYes || console.confirm)
    return std::nullopt;
  Outcome outcome{kExitUsage,
                  {{"result", "failed"},
                   {"message", std::string(command) + " needs --yes when standard input is no "
                                                      "terminal; nothing was written"}}};
  outcome.what = outcome.json["message"].get<std::string>();
  return outcome.Advise("use --yes");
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
  Outcome outcome{kExitUsage, {{"result", "failed"}, {"message", "unknown command " + command}}};
  outcome.what = outcome.json["message"].get<std::string>();
  return outcome;
}

}  // namespace kq::cli
