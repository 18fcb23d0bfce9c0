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
#include "procedures/version_number.h"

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
  const auto problem = [&](Phrase phrase, const std::string& reason) {
    return ReadProblem{Say(language, phrase, {{"file", path}, {"reason", reason}}),
                       Say(Language::kEnglish, phrase, {{"file", path}, {"reason", reason}})};
  };
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return problem(Phrase::kCannotRead, error.message());
  if (size > kMaxImageFileBytes)
    return problem(Phrase::kLargerThanStorage, {});
  bytes.resize(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()))
    return problem(Phrase::kCannotRead, std::strerror(EIO));
  return {};
}

// The reader as its last check found it: its own serial number and FW2 version, where it has
// them (a blank reader has neither).
struct ReaderNow {
  std::string serial;
  std::string fw2Version;
};

ReaderNow WhatTheReaderHolds(const ToolState& state) {
  ReaderNow now;
  if (!state.checked)
    return now;
  now.serial = Utf16ToUtf8(SerialNumberOf(state.checked->config).value_or(std::u16string()));
  if (!state.checked->interrupted())
    now.fw2Version = state.deviceFw2Version;
  return now;
}

bool Downgrades(const ReaderNow& now, const RestoreImage& image) {
  return !now.fw2Version.empty() &&
         ParseVersionNumber(image.fw2Version) < ParseVersionNumber(now.fw2Version);
}

bool GivesAnotherIdentity(const ReaderNow& now, const RestoreImage& image) {
  return !now.serial.empty() && now.serial != image.serial;
}

// The problems the image checks name come from the core, in English.
Outcome Refused(ToolRun& run, const std::string& file, const std::string& problem) {
  return run.Failure(Phrase::kRestoreRefused, {{"file", file}, {"problem", problem}});
}

Outcome Refused(ToolRun& run, const std::string& file, Phrase problem) {
  Outcome outcome = Refused(run, file, std::string(Say(Language::kEnglish, problem)));
  outcome.what = Say(run.language(), Phrase::kRestoreRefused,
                     {{"file", file}, {"problem", Say(run.language(), problem)}});
  return outcome;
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
        Say(console.language, Phrase::kNothingWrittenAfter, {{"problem", problem.words}});
    return outcome;
  }
  RestoreImage image = ReadRestoreImage(bytes);
  if (!image.problem.empty())
    return Refused(run, file, image.problem);
  BackupStore& backups = ports.Records().backups();
  const std::string source = std::filesystem::absolute(file).lexically_normal().string();
  if (const auto backup = backups.Find(source); backup) {
    if (backups.Check(*backup) == BackupIntegrity::kDamaged)
      return Refused(run, file, Phrase::kBackupDamaged);
  }

  auto detected = Detect(run, ports, console, options.choice);
  if (auto* failed = std::get_if<Outcome>(&detected))
    return *failed;
  const ChosenOne reader = std::get<ChosenOne>(std::move(detected));
  // What the reader holds now is kept as a backup when it can be read; a blank or unreadable
  // reader is restored all the same. A reader that another program uses is left alone.
  const MessageId checked = run.Check();
  if (IsBusyFailure(checked))
    return WithReader(run.Failure(checked), reader);
  CheckRestoreFits(image, bytes.size(), reader.hardware.storageBytes, run.State().programImage,
                   backups);
  if (!image.problem.empty())
    return WithReader(Refused(run, file, image.problem), reader);

  const ReaderNow now = WhatTheReaderHolds(run.State());
  const bool anotherIdentity = GivesAnotherIdentity(now, image);
  std::string question = Fill(Say(console.language, Line::kConfirmRestore),
                              {{"reader", reader.label}, {"file", file}});
  question += "\n  " + Say(console.language, Phrase::kRestoreFileFacts,
                           {{"file", Printable(file)},
                            {"serial", Printable(image.serial)},
                            {"versions", VersionWords(image.fw1Version, image.fw2Version)}});
  if (!now.serial.empty()) {
    question +=
        "\n  " + Say(console.language,
                     now.fw2Version.empty() ? Phrase::kReaderNowFacts : Phrase::kReaderNowFactsFw2,
                     {{"reader", reader.label},
                      {"serial", Printable(now.serial)},
                      {"fw2", Printable(now.fw2Version)}});
  }
  if (Downgrades(now, image)) {
    question +=
        "\n  " + Fill(Say(console.language, Line::kRestoreDowngrades),
                      {{"from", Printable(now.fw2Version)}, {"to", Printable(image.fw2Version)}});
  }
  if (anotherIdentity) {
    question +=
        "\n  " + Fill(Say(console.language, Line::kRestoreGivesIdentity),
                      {{"serial", Printable(image.serial)}, {"own", Printable(now.serial)}});
  }
  if (options.assumeYes && anotherIdentity && !options.force) {
    Outcome outcome = run.Failure(
        Phrase::kAnotherIdentity,
        {{"file", file}, {"serial", Printable(image.serial)}, {"own", Printable(now.serial)}});
    AdviseIn(outcome, console.language, Phrase::kForceSharedIdentity);
    return WithReader(std::move(outcome), reader);
  }
  if (!options.assumeYes && !console.confirm(question))
    return WithReader(Cancelled(console), reader);
  SetStopAdvice(
      Say(console.language, Phrase::kStopAdviceRestore,
          {{"command", CommandFor(reader, console, {"restore", "--yes", source}, true)}}));
  if (const MessageId failure = run.Restore(bytes, source); failure != 0)
    return WriteFailure(run, console, failure, reader);
  Say(console, reader.label + ": " + std::string(Say(console.language, Line::kRestoreComplete)));
  return WithReader({kExitSuccess,
                     {{"result", "restored"},
                      {"file", file},
                      {"messageId", msg::kUpdateComplete},
                      {"message", run.MessageText(msg::kUpdateComplete)},
                      {"writeLength", bytes.size()},
                      {"progress", run.Host().Progress()}}},
                    reader);
}

}  // namespace kq::cli
