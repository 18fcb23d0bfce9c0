#include "cli/command_support.h"
#include "cli/journal_choice.h"
#include "cli/reader_description.h"
#include "cli/shell_words.h"
#include "image/config_identity.h"
#include "image/version_text.h"
#include "image/write_image.h"
#include "platform/common/stop_guard.h"
#include "ports/device_text.h"
#include "procedures/write_gate.h"

namespace kq::cli {
namespace {

bool OffersTheUpdate(MessageId report) {
  return report == msg::kOldFirmware || report == msg::kInterruptedUpdate ||
         report == msg::kDamagedFirmware;
}

// What the reader holds before the update, in words.
std::string FromWords(const ToolState& state, MessageId report, Language language) {
  const bool restoreCut = state.checked && state.checked->journal &&
                          state.checked->journal->journal.kind == kJournalKindRestore;
  if (report == msg::kInterruptedUpdate)
    return std::string(
        Words(language, restoreCut ? TextId::kFromInterruptedRestore : TextId::kFromInterrupted));
  const std::string versions = VersionWords(state.deviceFw1Version, state.deviceFw2Version);
  return report == msg::kDamagedFirmware
             ? Words(language, TextId::kFromDamaged, {{"versions", versions}})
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

// The image of the interrupted restore the update finishes, as the records keep it; null when
// the update writes the carried firmware.
const std::vector<uint8_t>* InterruptedRestoreImage(const ToolState& state) {
  const bool restoreCut = state.checked && state.checked->journal &&
                          state.checked->journal->journal.kind == kJournalKindRestore;
  return restoreCut ? &state.checked->journalImage : nullptr;
}

// The carried firmware as the update writes it, for the gate's look ahead: its length is what
// counts (the blocks are the reader's own, whatever they say).
std::vector<uint8_t> CarriedImage(ToolRun& run) {
  return std::vector<uint8_t>(WriteImageLength(run.State().programImage), 0xFF);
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
        findings.reader.label + ": " + std::string(Words(console.language, TextId::kUpToDate)));
    return WithReader({kExitSuccess,
                       {{"result", "up-to-date"},
                        {"messageId", findings.report},
                        {"message", run.MessageText(findings.report)}}},
                      findings.reader);
  }
  const bool interrupted = findings.report == msg::kInterruptedUpdate;
  // Refused before the question where the gate already knows the write could not go ahead.
  const std::vector<uint8_t>* restoreCut = InterruptedRestoreImage(state);
  const GateDecision preview =
      PreviewWrite(state, findings.reader.hardware, WriteJob::kUpdate,
                   restoreCut != nullptr ? *restoreCut : CarriedImage(run), {});
  if (preview.verdict != GateVerdict::kWrite)
    return WithReader(Refused(run, preview.refusal), findings.reader);
  const ImageVersions written = restoreCut != nullptr
                                    ? VersionsOfImage(*restoreCut)
                                    : ImageVersions{state.imageFw1Version, state.imageFw2Version};
  const std::string to = VersionWords(written.fw1, written.fw2);
  const std::string question = Fill(Words(console.language, TextId::kConfirmUpdate),
                                    {{"reader", findings.reader.label},
                                     {"from", FromWords(state, findings.report, console.language)},
                                     {"to", to}});
  if (!options.assumeYes && !console.confirm(question))
    return WithReader(Cancelled(console), findings.reader);
  const std::size_t writeLength =
      restoreCut != nullptr ? restoreCut->size() : WriteImageLength(run.State().programImage);
  SetStopAdvice(Words(console.language, TextId::kStopAdviceUpdate,
                      {{"command", CommandFor(findings.reader, console, {"update"}, true)}}));
  const MessageId failure = run.Update();
  if (failure != 0)
    return WriteFailure(run, console, failure, findings.reader);
  Say(console, FinishedLabel(findings.reader, state, interrupted, console.language) + ": " +
                   std::string(Words(console.language, TextId::kUpdateComplete)) + " (" + to + ")");
  Outcome outcome{kExitSuccess,
                  {{"result", "updated"},
                   {"messageId", msg::kUpdateComplete},
                   {"message", run.MessageText(msg::kUpdateComplete)},
                   {"writeLength", writeLength},
                   {"progress", run.Host().Progress()}}};
  if (restoreCut != nullptr)
    outcome.json["interruptedJob"] = "restore";
  return WithReader(std::move(outcome), findings.reader);
}

}  // namespace kq::cli
