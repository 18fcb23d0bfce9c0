#pragma once

#include <cstdio>
#include <string>

#include "cli/tool_run.h"

namespace kq::cli {

// How a command talks to the person at the terminal.
struct Console {
  bool json = false;
  std::FILE* out = stdout;
  // Asks a yes/no question; true only for an explicit yes.
  bool (*confirm)(const std::string& question) = nullptr;
};

Outcome RunList(ToolRun& run, ToolPorts& ports, const Console& console);
Outcome RunCheck(ToolRun& run, ToolPorts& ports, const Console& console);
Outcome RunUpdate(ToolRun& run, ToolPorts& ports, const Console& console, bool assumeYes);
Outcome RunDump(ToolRun& run, ToolPorts& ports, const Console& console, const std::string& file);
Outcome RunImage(ToolRun& run, const Console& console);

// What the command line gives beside the command's name.
struct CommandOptions {
  bool assumeYes = false;  // update: do not ask
  std::string dumpFile;    // dump: where to write
};

// Runs the command of that name: list, check, update, dump or image.
Outcome RunCommand(const std::string& command, ToolRun& run, ToolPorts& ports,
                   const Console& console, const CommandOptions& options);

}  // namespace kq::cli
