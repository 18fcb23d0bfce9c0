/*
 * Runs the check command: it detects and checks the chosen reader through CheckAndReport, then
 * says the reader's and the carried firmware versions and whether an update is offered, with the
 * command that runs it. When a write was cut off, the resume command and any journal's path take
 * the place of the reader's versions. The JSON records the same findings, plus which job was cut
 * and the journal's id.
 */
#include "cli/command_support.h"
#include "ports/device_text.h"

namespace kq::cli {

Outcome RunCheck(ToolRun& run, ToolPorts& ports, const Console& console,
                 const CommandOptions& options) {
  CheckFindings findings = CheckAndReport(run, ports, console, options.choice);
  if (findings.failure)
    return *findings.failure;
  const ToolState& state = run.State();
  const bool interrupted = state.checked && state.checked->interrupted();
  const FoundJournal* journal =
      state.checked && state.checked->journal ? &*state.checked->journal : nullptr;
  const Language language = console.language;
  // A found journal is named by its id, so the suggested update resumes that journal. The
  // interrupted flag is passed as serialGone.
  const std::string update = CommandFor(
      findings.reader, console,
      journal != nullptr ? std::vector<std::string>{"update", "--journal", journal->journal.id}
                         : std::vector<std::string>{"update"},
      interrupted);
  Say(console, findings.reader.label);
  // A journal of the restore kind means the cut job was a restore; this choice sets both the
  // wording and interruptedJob.
  const bool restoreCut = journal != nullptr && journal->journal.kind == kJournalKindRestore;
  if (interrupted) {
    std::string line =
        Fill(Words(language, restoreCut ? TextId::kInterruptedRestore : TextId::kInterrupted),
             {{"command", update}});
    if (journal != nullptr)
      line += " (" + journal->path + ")";
    Say(console, line);
  } else {
    Say(console, "  " + std::string(Words(language, TextId::kReaderFirmware)) + ": " +
                     VersionWords(state.deviceFw1Version, state.deviceFw2Version));
  }
  Say(console, "  " + std::string(Words(language, TextId::kCarriedFirmware)) + ": " +
                   VersionWords(state.imageFw1Version, state.imageFw2Version));
  const bool damaged = findings.report == msg::kDamagedFirmware;
  // An update is offered for old firmware, damaged firmware or a cut-off write; only these set
  // updateOffered.
  const bool offered = findings.report == msg::kOldFirmware || damaged || interrupted;
  if (damaged)
    Say(console, "  " + std::string(Words(language, TextId::kDamagedCode)));
  // An interrupted check has already given the resume command, so the offer line is skipped.
  if (!interrupted) {
    Say(console, Fill(Words(language, offered ? TextId::kUpdateOffered : TextId::kUpToDate),
                      {{"command", update}}));
  }
  Outcome outcome{kExitSuccess,
                  {{"device", Versions(state.deviceFw1Version, state.deviceFw2Version)},
                   {"image", Versions(state.imageFw1Version, state.imageFw2Version)},
                   {"updateOffered", offered},
                   {"messageId", findings.report},
                   {"message", run.MessageText(findings.report)},
                   {"progress", findings.progress}}};
  if (interrupted) {
    outcome.json["interrupted"] = true;
    outcome.json["interruptedJob"] = restoreCut ? "restore" : "update";
  }
  if (journal != nullptr) {
    outcome.json["journal"] = journal->path;
    outcome.json["journalId"] = journal->journal.id;
  }
  if (damaged)
    outcome.json["damaged"] = true;
  return WithReader(std::move(outcome), findings.reader);
}

}  // namespace kq::cli
