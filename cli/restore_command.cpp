#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/command_support.h"
#include "cli/shell_words.h"
#include "image/config_identity.h"
#include "platform/common/stop_guard.h"
#include "ports/device_text.h"
#include "procedures/procedure_steps.h"
#include "procedures/restore_check.h"
#include "procedures/write_gate.h"

namespace kq::cli {
namespace {

// Three address bytes reach 16 MiB of SPI flash; no image file of a reader is larger.
constexpr uintmax_t kMaxImageFileBytes = 16 * 1024 * 1024;

// Why the file cannot be read, in the person's words and in English (for the JSON object); both
// empty when it was read.
struct ReadProblem {
  std::string words;
  std::string english;
};

ReadProblem ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, Language language) {
  const auto problem = [&](TextId phrase, const std::string& reason) {
    return ReadProblem{Words(language, phrase, {{"file", path}, {"reason", reason}}),
                       Words(Language::kEnglish, phrase, {{"file", path}, {"reason", reason}})};
  };
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return problem(TextId::kCannotRead, error.message());
  if (size > kMaxImageFileBytes)
    return problem(TextId::kLargerThanStorage, {});
  bytes.resize(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()))
    return problem(TextId::kCannotRead, std::strerror(EIO));
  return {};
}

// The problems the image checks name come from the core, in English.
Outcome Refused(ToolRun& run, const std::string& file, const std::string& problem) {
  return run.Failure(TextId::kRestoreRefused, {{"file", file}, {"problem", problem}});
}

// The question before the restore: the file, the reader as its check found it, and what the
// gate says the write would do to it.
std::string Question(const Console& console, const ChosenOne& reader, const std::string& file,
                     const RestoreImage& image, const ToolState& state,
                     const GateDecision& decision) {
  const Language language = console.language;
  std::string question =
      Fill(Words(language, TextId::kConfirmRestore), {{"reader", reader.label}, {"file", file}});
  question += "\n  " + Words(language, TextId::kRestoreFileFacts,
                             {{"file", Printable(file)},
                              {"serial", Printable(image.serial)},
                              {"versions", VersionWords(image.fw1Version, image.fw2Version)}});
  const std::string own =
      state.checked ? Utf16ToUtf8(SerialNumberOf(state.checked->config).value_or(std::u16string()))
                    : std::string();
  const bool codeKnown = state.checked && !state.checked->interrupted();
  if (!own.empty()) {
    question +=
        "\n  " + Words(language, codeKnown ? TextId::kReaderNowFactsFw2 : TextId::kReaderNowFacts,
                       {{"reader", reader.label},
                        {"serial", Printable(own)},
                        {"fw2", Printable(state.deviceFw2Version)}});
  }
  if (decision.downgrade) {
    question += "\n  " + Fill(Words(language, TextId::kRestoreDowngrades),
                              {{"from", Printable(state.deviceFw2Version)},
                               {"to", Printable(image.fw2Version)}});
  }
  if (decision.verdict == GateVerdict::kAsk) {
    const WriteRefusal& asked = decision.refusal;
    question +=
        "\n  " + (asked.reason == RefusalReason::kNoIdentity
                      ? Fill(Words(language, TextId::kRestoreNamesNobody),
                             {{"serial", Printable(asked.serial)}})
                      : Fill(Words(language, TextId::kRestoreGivesIdentity),
                             {{"serial", Printable(asked.serial)}, {"own", Printable(asked.own)}}));
  }
  return question;
}

}  // namespace

Outcome RunRestore(ToolRun& run, ToolPorts& ports, const Console& console,
                   const CommandOptions& options) {
  const std::string& file = options.file;
  if (auto refused = NobodyToAsk(console, options, "restore"))
    return *refused;
  std::vector<uint8_t> bytes;
  if (const ReadProblem problem = ReadWholeFile(file, bytes, console.language);
      !problem.english.empty()) {
    Outcome outcome = run.Failure(0, problem.english + "; nothing was written");
    outcome.what =
        Words(console.language, TextId::kNothingWrittenAfter, {{"problem", problem.words}});
    return outcome;
  }
  RestoreImage image = ReadRestoreImage(bytes);
  if (!image.problem.empty())
    return Refused(run, file, image.problem);
  BackupStore& backups = ports.Records().backups();
  const std::string source = std::filesystem::absolute(file).lexically_normal().string();
  if (const std::string problem = BackupProblem(backups, source); !problem.empty())
    return Refused(run, file, problem);

  auto detected = Detect(run, ports, console, options.choice);
  if (auto* failed = std::get_if<Outcome>(&detected))
    return *failed;
  const ChosenOne reader = std::get<ChosenOne>(std::move(detected));
  // What the reader holds now is kept as a backup where it can be read; whether it may be
  // written at all, the gate decides from what the check found. A reader that another program
  // uses is left alone.
  const MessageId checked = run.Check();
  if (IsBusyFailure(checked))
    return WithReader(run.Failure(checked), reader);
  WriteConsent consent{.force = options.force};
  const GateDecision decision =
      PreviewWrite(run.State(), reader.hardware, WriteJob::kRestore, bytes, consent);
  if (decision.verdict == GateVerdict::kRefuse)
    return WithReader(Refused(run, decision.refusal), reader);
  CheckRestoreCode(image, run.State().programImage, backups);
  if (!image.problem.empty())
    return WithReader(Refused(run, file, image.problem), reader);
  if (decision.verdict == GateVerdict::kAsk && options.assumeYes)
    return WithReader(Refused(run, decision.refusal), reader);
  const std::string question = Question(console, reader, file, image, run.State(), decision);
  if (options.assumeYes) {
    // Nobody is asked: what the question would have said that matters is said anyway.
    if (decision.downgrade) {
      Tell(console, Fill(Words(console.language, TextId::kRestoreDowngrades),
                         {{"from", Printable(run.State().deviceFw2Version)},
                          {"to", Printable(image.fw2Version)}}));
    }
  } else if (!console.confirm(question)) {
    return WithReader(Cancelled(console), reader);
  } else {
    consent.agreed = true;
  }
  run.Context().consent = consent;
  SetStopAdvice(
      Words(console.language, TextId::kStopAdviceRestore,
            {{"command", CommandFor(reader, console, {"restore", "--yes", source}, true)}}));
  if (const MessageId failure = run.Restore(bytes, source); failure != 0)
    return WriteFailure(run, console, failure, reader);
  Say(console,
      reader.label + ": " + std::string(Words(console.language, TextId::kRestoreComplete)));
  Outcome outcome{kExitSuccess,
                  {{"result", "restored"},
                   {"file", file},
                   {"messageId", msg::kUpdateComplete},
                   {"message", run.MessageText(msg::kUpdateComplete)},
                   {"writeLength", bytes.size()},
                   {"progress", run.Host().Progress()}}};
  if (decision.downgrade)
    outcome.json["downgrade"] = true;
  return WithReader(std::move(outcome), reader);
}

}  // namespace kq::cli
