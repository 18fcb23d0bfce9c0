#pragma once

#include "cli/commands.h"
#include "cli/terminal_host.h"
#include "cli/tool_ports.h"
#include "ports/resources.h"

namespace kq::cli {

// report FILE [--anonymise] [--force]: a bug report of the chosen reader. Runs `list` and
// `check` with every command and its data recorded and writes the tool's version, the
// platform, the reader as discovery saw it, the check's result and the reader's commands to
// FILE. Sends the reader nothing that changes it. A check that fails is reported all the same:
// that is what the report is for.
Outcome RunReport(ToolPorts& ports, TerminalHost& host, const Resources& resources,
                  const Console& console, const CommandOptions& options);

}  // namespace kq::cli
