/*
 * Shared steps for the commands that work on one reader. Detect loads the image, enumerates the
 * readers, picks one by the choice, holds it and points the run's choice at its USB node.
 * CheckAndReport builds on Detect: it runs the check and turns the result into either a failure or
 * a version verdict. The other helpers build outcomes that name the reader: refusals from the
 * write gate, failures after a write, and the suggested command to run next. Each path out of
 * Detect frees the device list that FindReaders gave it.
 */
#include "cli/command_support.h"

#include "cli/failure_words.h"
#include "cli/journal_choice.h"
#include "cli/reader_description.h"
#include "cli/shell_words.h"
#include "ports/device_text.h"
#include "procedures/procedure_steps.h"
#include "procedures/record_note_text.h"
#include "procedures/write_refusal.h"

namespace kq::cli {
namespace {

// The failure names the reader the way it was asked for (by serial, port or index), says how many
// readers were found, and points to list.
Outcome NoSuchReader(ToolRun& run, const ReaderChoice& choice, int32_t found) {
  const std::string count = std::to_string(found);
  Outcome outcome;
  if (choice.by == ReaderChoice::By::kSerial) {
    outcome = run.Failure(TextId::kNoReaderWithSerial,
                          {{"serial", Printable(choice.text)}, {"found", count}});
  } else if (choice.by == ReaderChoice::By::kPlace) {
    outcome =
        run.Failure(TextId::kNoReaderAtPort, {{"port", Printable(choice.text)}, {"found", count}});
  } else {
    outcome = run.Failure(TextId::kNoReaderWithIndex,
                          {{"index", std::to_string(choice.index)}, {"found", count}});
  }
  return AdviseIn(outcome, run.language(), TextId::kListShowsReaders);
}

// Several readers answer to one serial number (or port): nothing tells which one was meant.
Outcome SeveralReaders(ToolRun& run, const DeviceList& readers, const ReaderChoice& choice,
                       ToolPorts& ports) {
  const std::vector<int32_t> answering = ReadersAnswering(readers, choice);
  const bool bySerial = choice.by == ReaderChoice::By::kSerial;
  std::string labels;
  nlohmann::json json = nlohmann::json::array();
  // Each matching reader gets a JSON entry and a label; the labels are joined by commas, so two
  // readers give "A, B".
  for (const int32_t i : answering) {
    json.push_back(ReaderJson(i, readers.records[i], ports.Discovery().tree));
    labels += (labels.empty() ? "" : ", ") + ReaderLabel(i, readers.records[i], run.language());
  }
  const std::string count = std::to_string(answering.size());
  const std::string text = Printable(choice.text);
  Outcome outcome =
      run.Failure(bySerial ? TextId::kSeveralWithSerial : TextId::kSeveralAtPort,
                  {{"count", count}, {"serial", text}, {"port", text}, {"readers", labels}});
  // The JSON object lists the readers by themselves.
  const std::string message = outcome.json["message"].get<std::string>();
  // Cuts the message at its last ": ", dropping the labels. If there is none, rfind gives npos and
  // the whole message is kept.
  outcome.json["message"] = message.substr(0, message.rfind(": "));
  outcome.json["readers"] = std::move(json);
  return AdviseIn(outcome, run.language(), TextId::kNameOneByIndex);
}

// Another program has the reader: who, where it can be told.
Outcome Busy(ToolRun& run, const ReaderHold& hold) {
  Outcome outcome = run.Failure(msg::kReaderInUse);
  // A holder pid of zero gets the plain busy wording and no holderPid in the JSON.
  if (hold.holderPid() == 0) {
    outcome.what = Words(run.language(), TextId::kReaderBusy);
    return outcome;
  }
  outcome.json["holderPid"] = hold.holderPid();
  outcome.what =
      Words(run.language(), TextId::kReaderBusyPid, {{"pid", std::to_string(hold.holderPid())}});
  return outcome;
}

}  // namespace

std::variant<ChosenOne, Outcome> Detect(ToolRun& run, ToolPorts& ports, const Console& console,
                                        const ReaderChoice& choice) {
  // The image comes first; without it no reader is enumerated.
  if (!run.LoadImage())
    return ImageMissing(run);
  DeviceList& readers = run.FindReaders();
  // No reader at all gets the connect-device failure, which NoReader may turn into an access
  // problem.
  if (readers.count < 1) {
    FreeDeviceList(readers);
    return NoReader(run, ports, console);
  }
  const bool byText =
      choice.by == ReaderChoice::By::kSerial || choice.by == ReaderChoice::By::kPlace;
  // Only a serial or a port can match several readers; an index is never tested here.
  if (byText && ReadersAnswering(readers, choice).size() > 1) {
    Outcome several = SeveralReaders(run, readers, choice, ports);
    FreeDeviceList(readers);
    return several;
  }
  const DeviceRecord* chosen = ChosenReader(readers, choice);
  if (chosen == nullptr) {
    const int32_t found = readers.count;
    FreeDeviceList(readers);
    return NoSuchReader(run, choice, found);
  }
  // The index is the record's position in the enumeration; the third record, for example, gives 2.
  const auto index = static_cast<int32_t>(chosen - readers.records.get());
  ChosenOne one;
  one.label = ReaderLabel(index, *chosen, run.language());
  one.identity = ReaderJson(index, *chosen, ports.Discovery().tree);
  one.reach = {choice, index, Utf16ToUtf8(DeviceTextView(chosen->serialNumber)),
               Utf16ToUtf8(DeviceTextView(chosen->usbLocation)), readers.count};
  one.hardware = HardwareOf(*chosen);
  ReaderChoice byNode = choice;
  // When the reader has a USB instance id, later procedures pick it by that node, keeping the
  // journal that was asked for. Otherwise the original choice stands.
  if (const std::u16string_view node = DeviceTextView(chosen->usbInstanceId); !node.empty()) {
    byNode = ReaderChoice::UsbNode(Utf16ToUtf8(node));
    byNode.journal = choice.journal;
  }
  run.Context().choice = byNode;
  // A reader the list marks busy is not held, so one.hold stays null and both hold checks below
  // are skipped.
  if (!chosen->busy)
    one.hold = std::make_unique<ReaderHold>(run.Context().ports, *chosen);
  FreeDeviceList(readers);  // the procedures enumerate again by themselves
  run.Host().SetReader(one.label);
  // The hold itself can find the reader busy; that failure comes back with the reader named.
  if (one.hold != nullptr && one.hold->busy())
    return WithReader(Busy(run, *one.hold), one);
  // Only a hold actually taken is handed to the run's ports, while one.hold keeps ownership of it.
  if (one.hold != nullptr && one.hold->held())
    run.Context().ports.held = one.hold.get();
  return one;
}

Outcome WithReader(Outcome outcome, const ChosenOne& reader) {
  // With no identity, the outcome is returned unchanged.
  if (reader.identity.is_null())
    return outcome;
  outcome.json["reader"] = reader.identity;
  // Only a failure that has words gets the label prefix, as in "label: message".
  if (outcome.exitStatus != kExitSuccess && !outcome.what.empty())
    outcome.what = reader.label + ": " + outcome.what;
  return outcome;
}

std::string CommandFor(const ChosenOne& reader, const Console& console,
                       const std::vector<std::string>& command, bool serialGone) {
  return SuggestedCommand(console.given, ReaderWords(reader.reach, serialGone), command);
}

void SayNotes(ToolRun& run, const Console& console) {
  for (const RecordNote& note : run.State().recoveryNotes) {
    // Each note's text is built from the message the run gives for the note's kind.
    const std::string said = NoteText(note, run.MessageText(NoteMessage(note.kind)));
    Say(console, std::string(Words(console.language, TextId::kNotePrefix)) + Printable(said));
  }
}

nlohmann::json Versions(const std::string& fw1, const std::string& fw2) {
  return {{"fw1Version", fw1}, {"fw2Version", fw2}};
}

std::string VersionWords(const std::string& fw1, const std::string& fw2) {
  return "FW1 " + Printable(fw1) + ", FW2 " + Printable(fw2);
}

Outcome Cancelled(const Console& console) {
  const std::string words(Words(console.language, TextId::kCancelled));
  Say(console, words);
  return {kExitFailed, {{"result", "cancelled"}, {"message", words}}};
}

Outcome Refused(const ToolRun& run, const WriteRefusal& refusal) {
  const Language language = run.language();
  const MessageId id = RefusalMessage(refusal.reason);
  // The JSON message is always English, taken from the US English table; an absent string gives an
  // empty template.
  const std::string english =
      RefusalText(refusal, Normalised(LoadStringFor(kLanguageEnglishUs, id).value_or("")));
  Outcome outcome{kExitFailed,
                  {{"result", "refused"},
                   {"reason", RefusalName(refusal.reason)},
                   {"messageId", id},
                   {"message", english}}};
  outcome.what = RefusalText(refusal, run.MessageText(id));
  // Each reason brings its own advice, except an image that is too large, which gets none.
  switch (refusal.reason) {
    case RefusalReason::kNotTheCheckedReader:
      AdviseIn(outcome, language, TextId::kRunAgain);
      break;
    case RefusalReason::kStorageUnreadable:
      AdviseIn(outcome, language, TextId::kReplugAndRetry);
      break;
    case RefusalReason::kAnotherIdentity:
      AdviseIn(outcome, language, TextId::kForceSharedIdentity);
      break;
    case RefusalReason::kNoIdentity:
      AdviseIn(outcome, language, TextId::kForceNewIdentity);
      break;
    case RefusalReason::kJournalInUse:
      AdviseIn(outcome, language, TextId::kWaitAndRetry);
      break;
    case RefusalReason::kRestoreImageMissing:
      AdviseIn(outcome, language, TextId::kRestoreTheFileAgain);
      break;
    case RefusalReason::kImageTooLarge:
      break;
  }
  return outcome;
}

Outcome WriteFailure(ToolRun& run, const Console& console, MessageId failure,
                     const ChosenOne& reader) {
  SayNotes(run, console);
  // A refusal recorded by the gate comes before the failure's message: nothing was written.
  if (run.State().refusal)
    return WithReader(Refused(run, *run.State().refusal), reader);
  Outcome outcome = run.Failure(failure);
  const ToolState& state = run.State();
  // For a failure a journal finishes, a found journal leads to the update command, marked as
  // serialGone; without one, the reader is said to be as it was.
  if (JournalFinishes(failure) && state.checked && state.checked->journal) {
    AdviseIn(outcome, console.language, TextId::kFinishWithJournalRun,
             {{"command", CommandFor(reader, console, {"update"}, true)}});
  } else if (JournalFinishes(failure)) {
    // The erase failed before it changed anything: nothing is left to finish.
    AdviseIn(outcome, console.language, TextId::kReaderAsItWas,
             {{"command", CommandFor(reader, console, {"update"})}});
  }
  // For busy failures, a known holder pid is added to the words, as in "(pid 42)".
  if (IsBusyFailure(failure) && state.busyHolderPid != 0)
    outcome.what += " (pid " + std::to_string(state.busyHolderPid) + ")";
  return WithReader(std::move(outcome), reader);
}

CheckFindings CheckAndReport(ToolRun& run, ToolPorts& ports, const Console& console,
                             const ReaderChoice& choice) {
  CheckFindings findings;
  auto detected = Detect(run, ports, console, choice);
  if (auto* failed = std::get_if<Outcome>(&detected)) {
    findings.failure = std::move(*failed);
    return findings;
  }
  findings.reader = std::get<ChosenOne>(std::move(detected));
  const MessageId failure = run.Check();
  SayNotes(run, console);
  if (failure == msg::kJournalNotChosen) {
    findings.failure = JournalNotChosen(run, console, findings.reader);
  } else if (failure != 0) {
    findings.failure = run.Failure(failure);
    // A new chip gets advice to restore a backup, naming the folder they are kept in, in English
    // for JSON and in the person's language.
    if (failure == msg::kNewChip) {
      const std::string folder = ports.Records().BackupFolder();
      const Language language = console.language;
      findings.failure->Advise(
          std::string(Words(Language::kEnglish, TextId::kRestoreABackup)) +
              Words(Language::kEnglish, TextId::kBackupsKeptIn, {{"folder", folder}}),
          std::string(Words(language, TextId::kRestoreABackup)) +
              Words(language, TextId::kBackupsKeptIn, {{"folder", folder}}));
    }
    if (IsBusyFailure(failure) && run.State().busyHolderPid != 0)
      findings.failure->what += " (pid " + std::to_string(run.State().busyHolderPid) + ")";
  } else {
    // The check passed, so the progress and the version verdict are taken from the run.
    findings.progress = run.Host().Progress();
    findings.report = run.Report();
    // A verdict of zero becomes a failure that says the version was unreadable and advises
    // replugging.
    if (findings.report == 0) {
      findings.failure = run.Failure(0, "FW version error");
      findings.failure->what = Words(console.language, TextId::kVersionUnreadable);
      AdviseIn(*findings.failure, console.language, TextId::kReplugAndRetry);
    }
  }
  // Every failure that follows detection names the reader.
  if (findings.failure)
    findings.failure = WithReader(std::move(*findings.failure), findings.reader);
  return findings;
}

}  // namespace kq::cli
