#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "procedures/journal_candidate.h"

namespace kq::cli {

// A reader without its signature that journals of interrupted updates may be, none of which was
// chosen: the candidates, each with the command that finishes it, and no guess.
Outcome JournalNotChosen(ToolRun& run, const Console& console, const ChosenOne& reader);

// The candidates as the terminal lists them: "ID  serial  model  port  stopped".
std::vector<std::string> CandidateLines(const std::vector<JournalCandidate>& candidates,
                                        Language language);

// How a terminal lets the person choose: the candidates listed, and a number asked for. Nothing
// when nobody can be asked.
std::function<std::optional<std::size_t>(const std::vector<JournalCandidate>&)> TerminalChooser(
    const Console& console);

}  // namespace kq::cli
