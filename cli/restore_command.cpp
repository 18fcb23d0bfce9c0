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

std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error)
    return "cannot read " + path + " (" + error.message() + ")";
  if (size > kMaxImageFileBytes)
    return path + ": larger than any reader's storage";
  bytes.resize(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()))
    return "cannot read " + path;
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

Outcome Refused(ToolRun& run, const std::string& file, const std::string& problem) {
  return run.Failure(0, file + ": " + problem + "; nothing was written");
}

}  // namespace

Outcome RunRestore(ToolRun& run, ToolPorts& ports, const Console& console,
                   const CommandOptions& options) {
  const std::string& file = options.file;
  if (auto refused = NobodyToAsk(console, options, "restore"))
    return *refused;
  std::vector<uint8_t> bytes;
  if (std::string error = ReadWholeFile(file, bytes); !error.empty())
    return run.Failure(0, error + "; nothing was written");
  RestoreImage image = ReadRestoreImage(bytes);
  if (!image.problem.empty())
    return Refused(run, file, image.problem);
  BackupStore& backups = ports.Records().backups();
  const std::string source = std::filesystem::absolute(file).lexically_normal().string();
  if (const auto backup = backups.Find(source); backup) {
    if (backups.Check(*backup) == BackupIntegrity::kDamaged)
      return Refused(run, file, "the backup's bytes no longer match its checksum: it is damaged");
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
  question += "\n  " + Printable(file) + ": serial " + Printable(image.serial) + ", " +
              VersionWords(image.fw1Version, image.fw2Version);
  if (!now.serial.empty()) {
    question += "\n  " + reader.label + ": serial " + Printable(now.serial) +
                (now.fw2Version.empty() ? std::string() : ", FW2 " + Printable(now.fw2Version));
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
    Outcome outcome = run.Failure(0, file + " holds another reader's identity (serial " +
                                         Printable(image.serial) + ", the reader's is " +
                                         Printable(now.serial) + "); nothing was written");
    return WithReader(std::move(outcome.Advise(
                          "two readers would share one identity; if that is what you want, add "
                          "--force")),
                      reader);
  }
  if (!options.assumeYes && !console.confirm(question))
    return WithReader(Cancelled(console), reader);
  SetStopAdvice("run `" + CommandFor(reader, console, {"restore", "--yes", source}, true) +
                "` again; keep the reader plugged in");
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
