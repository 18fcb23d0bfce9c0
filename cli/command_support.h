#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "discovery/reader_hold.h"
#include "recovery/reader_identity.h"

namespace kq::cli {

// What the commands that work on one reader share.

// The reader a command works on, as discovery found it, held by this program from its detection
// to the command's end (a check, the question, an update: nothing comes between).
struct ChosenOne {
  std::string label;
  nlohmann::json identity;
  ReaderReach reach;
  ReaderHardware hardware;
  std::unique_ptr<ReaderHold> hold;
};

// Loads the carried image, finds the chosen reader and holds it; from then on the procedures
// work on that very reader (by its USB node), whatever the order of a later enumeration. A
// serial number or port that several readers answer to is refused with the readers listed;
// another program that has the reader is named.
std::variant<ChosenOne, Outcome> Detect(ToolRun& run, ToolPorts& ports, const Console& console,
                                        const ReaderChoice& choice);

// The outcome names the reader it is about, in JSON and in the words of a failure.
Outcome WithReader(Outcome outcome, const ChosenOne& reader);

// The command that works on this reader again, quoted for the shell, with the options the user
// gave; `serialGone` after a write was cut off.
std::string CommandFor(const ChosenOne& reader, const Console& console,
                       const std::vector<std::string>& command, bool serialGone = false);

// The notes of the last check on the tool's records, each on a line of its own.
void SayNotes(ToolRun& run, const Console& console);

nlohmann::json Versions(const std::string& fw1, const std::string& fw2);
std::string VersionWords(const std::string& fw1, const std::string& fw2);
Outcome Cancelled(const Console& console);

// A failed update or restore: the reader may be half written, and the journal says how to go on;
// or the write gate refused it, and nothing was written.
Outcome WriteFailure(ToolRun& run, const Console& console, MessageId failure,
                     const ChosenOne& reader);

// A write the gate refused: why, in the person's words (the JSON object: "result": "refused",
// the reason as a word and the message in English), and what to do next.
Outcome Refused(const ToolRun& run, const WriteRefusal& refusal);

// The check's findings, and the version report's verdict on them.
struct CheckFindings {
  std::optional<Outcome> failure;
  ChosenOne reader;
  MessageId report = 0;
  std::vector<int> progress;
};
CheckFindings CheckAndReport(ToolRun& run, ToolPorts& ports, const Console& console,
                             const ReaderChoice& choice);

}  // namespace kq::cli
