#pragma once

#include "cli/commands.h"

namespace kq::cli {

// The commands, each in a file of its own; RunCommand picks one by its name.
Outcome RunList(ToolRun& run, ToolPorts& ports, const Console& console);
Outcome RunCheck(ToolRun& run, ToolPorts& ports, const Console& console,
                 const CommandOptions& options);
Outcome RunUpdate(ToolRun& run, ToolPorts& ports, const Console& console,
                  const CommandOptions& options);
Outcome RunDump(ToolRun& run, ToolPorts& ports, const Console& console,
                const CommandOptions& options);
Outcome RunImage(ToolRun& run, const Console& console);
Outcome RunRestore(ToolRun& run, ToolPorts& ports, const Console& console,
                   const CommandOptions& options);
Outcome RunBackups(ToolPorts& ports, const Console& console);

}  // namespace kq::cli
