#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "platform/common/stop_guard.h"
#include "res/embedded_resources.h"

namespace kq::cli {
namespace {

struct Arguments {
  std::string emulateFile;
  std::string traceFile;
  std::string stateDirectory;
  bool json = false;
  bool yes = false;
  std::string dumpFile;
};

bool AskOnTerminal(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer))
    return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

TerminalHost::Style HostStyle(bool json) {
  if (json)
    return TerminalHost::Style::kSilent;
  return isatty(fileno(stdout)) ? TerminalHost::Style::kProgressBar
                                : TerminalHost::Style::kPlainLines;
}

int Report(const Outcome& outcome, bool json) {
  if (json) {
    std::printf(
        "%s\n",
        outcome.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else if (outcome.exitStatus != kExitSuccess && outcome.json.contains("message")) {
    std::string line = "failed: " + outcome.json["message"].get<std::string>();
    if (outcome.json.contains("messageId")) {
      line += " (message " + std::to_string(outcome.json["messageId"].get<int>()) + ")";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return outcome.exitStatus;
}

int UsageError(const std::string& message, bool json) {
  Outcome outcome{kExitUsage, {{"result", "failed"}, {"message", message}}};
  if (!json)
    std::fprintf(stderr, "kq4806-fwtool: %s\n", message.c_str());
  return json ? Report(outcome, true) : kExitUsage;
}

int Run(const std::string& command, const Arguments& args) {
  std::unique_ptr<ToolPorts> ports;
  if (args.emulateFile.empty()) {
    if (!args.traceFile.empty())
      return UsageError("--trace needs --emulate", args.json);
    ports = MakeRealPorts(args.stateDirectory);
  } else {
    std::string error;
    ports = MakeEmulatedPorts(args.emulateFile, args.traceFile, args.stateDirectory, error);
    if (!ports)
      return UsageError(error, args.json);
  }

  EmbeddedResources resources;
  TerminalHost host(resources, HostStyle(args.json), stdout);
  host.SetFlashChangeWatcher(kq::HoldStopRequests);
  ToolRun run(*ports, host, resources);
  const Console console{args.json, stdout, &AskOnTerminal};
  Outcome outcome =
      RunCommand(command, run, *ports, console, CommandOptions{args.yes, args.dumpFile});

  if (const std::string error = ports->Finish(); !error.empty()) {
    std::fprintf(stderr, "kq4806-fwtool: %s\n", error.c_str());
    if (outcome.exitStatus == kExitSuccess)
      outcome = run.Failure(0, error);
  }
  return Report(outcome, args.json);
}

}  // namespace
}  // namespace kq::cli

int main(int argc, char** argv) {
  using namespace kq::cli;
  kq::InstallStopGuard();
  Arguments args;
  CLI::App app{"Checks and updates the firmware of KQ4806 USB SD-card readers."};
  app.name("kq4806-fwtool");
  app.require_subcommand(1);
  app.add_option("--emulate", args.emulateFile, "use the emulated hardware described in FILE")
      ->type_name("FILE");
  app.add_option("--trace", args.traceFile,
                 "write every command the emulated readers receive to FILE (JSON lines)")
      ->type_name("FILE");
  app.add_flag("--json", args.json, "print one JSON object instead of text");
  app.add_option("--state-dir", args.stateDirectory,
                 "keep the update journals and backups in DIR instead of the usual place")
      ->type_name("DIR");
  app.add_subcommand("list", "list every card reader found");
  app.add_subcommand("check", "check the first reader's firmware");
  auto* update = app.add_subcommand("update", "check, then update the first reader");
  update->add_flag("--yes,-y", args.yes, "do not ask for confirmation");
  auto* dump = app.add_subcommand("dump", "write what the check read from the reader to FILE");
  dump->add_option("FILE", args.dumpFile, "output file")->required();
  app.add_subcommand("image", "describe the firmware image the tool carries");
  auto* restore =
      app.add_subcommand("restore", "write a backup (or a file dump wrote) back to the reader");
  restore->add_option("FILE", args.dumpFile, "the image to write")->required();
  restore->add_flag("--yes,-y", args.yes, "do not ask for confirmation");
  app.add_subcommand("backups", "list the backups kept of the readers, newest first");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kq4806-fwtool: %s (see --help)\n", e.what());
    return kExitUsage;
  }
  return Run(app.get_subcommands().front()->get_name(), args);
}
