#include "cli/command_support.h"
#include "cli/journal_choice.h"
#include "cli/reader_description.h"
#include "cli/shell_words.h"
#include "image/config_identity.h"
#include "image/write_image.h"
#include "platform/common/stop_guard.h"
#include "ports/device_text.h"

namespace kq::cli {
namespace {

bool OffersTheUpdate(MessageId report) {
  return report == msg::kOldFirmware || report == msg::kInterruptedUpdate ||
         report == msg::kDamagedFirmware;
}

// What the reader holds before the update, in words.
std::string FromWords(const ToolState& state, MessageId report, Language language) {
  if (report == msg::kInterruptedUpdate)
    return std::string(Say(language, Phrase::kFromInterrupted));
  const std::string versions = VersionWords(state.deviceFw1Version, state.deviceFw2Version);
  return report == msg::kDamagedFirmware
             ? Say(language, Phrase::kFromDamaged, {{"versions", versions}})
             : versions;
}

// The reader as it is named once its update is done: by the serial number of the block it got
// back, where the update finished one that had been cut off.
std::string FinishedLabel(const ChosenOne& reader, const ToolState& state, bool interrupted,
                          Language language) {
  if (!interrupted || !state.checked)
    return reader.label;
  const auto serial = SerialNumberOf(state.checked->config);
  if (!serial)
    return reader.label;
  return ReaderLabel(reader.reach.index, Utf16ToUtf8(*serial), language);
}

}  // namespace

Outcome RunUpdate(ToolRun& run, ToolPorts& ports, const Console& console,
                  const CommandOptions& options) {
  if (auto refused = NobodyToAsk(console, options, "update"))
    return *refused;
  // A person at the terminal chooses among journals that may be the reader's; with --yes
  // nobody is asked, and only --journal chooses.
  if (!options.assumeYes)
    run.Host().SetJournalChooser(TerminalChooser(console));
  CheckFindings findings = CheckAndReport(run, ports, console, options.choice);
  run.Host().SetJournalChooser({});
  if (findings.failure)
    return *findings.failure;
  const ToolState& state = run.State();
  if (!OffersTheUpdate(findings.report)) {
    Say(console,
        findings.reader.label + ": " + std::string(Say(console.language, Line::kUpToDate)));
    return WithReader({kExitSuccess,
                       {{"result", "up-to-date"},
                        {"messageId", findings.report},
                        {"message", run.MessageText(findings.report)}}},
                      findings.reader);
  }
  const bool interrupted = findings.report == msg::kInterruptedUpdate;
  const std::string to = VersionWords(state.imageFw1Version, state.imageFw2Version);
  const std::string question = Fill(Say(console.language, Line::kConfirmUpdate),
                                    {{"reader", findings.reader.label},
                                     {"from", FromWords(state, findings.report, console.language)},
                                     {"to", to}});
  if (!options.assumeYes && !console.confirm(question))
    return WithReader(Cancelled(console), findings.reader);
  const std::size_t writeLength = WriteImageLength(run.State().programImage);
  SetStopAdvice(Say(console.language, Phrase::kStopAdviceUpdate,
                    {{"command", CommandFor(findings.reader, console, {"update"}, true)}}));
  const MessageId failure = run.Update();
  if (failure != 0)
    return WriteFailure(run, console, failure, findings.reader);
  Say(console, FinishedLabel(findings.reader, state, interrupted, console.language) + ": " +
                   std::string(Say(console.language, Line::kUpdateComplete)) + " (" + to + ")");
  return WithReader({kExitSuccess,
                     {{"result", "updated"},
                      {"messageId", msg::kUpdateComplete},
                      {"message", run.MessageText(msg::kUpdateComplete)},
                      {"writeLength", writeLength},
                      {"progress", run.Host().Progress()}}},
                    findings.reader);
}

}  // namespace kq::cli
