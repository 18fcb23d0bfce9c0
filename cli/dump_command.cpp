/*
 * Writes what the check read from one reader to a file. CannotWrite first makes sure the file can
 * be written before the reader is touched, and records whether it created the file. Detect and
 * Check then run. A failure there, or a check that found an update cut off, ends the dump. The
 * check's deviceImage is turned into stored bytes and written over the file. On every failure
 * after the probe, the file is removed only when this run created it.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/command_support.h"
#include "image/stored_image.h"

namespace kq::cli {
namespace {

// A file that can be written before the reader is read: one that does not exist yet is made
// (and removed again when the dump fails); one that exists is kept unless --force.
std::optional<Outcome> CannotWrite(ToolRun& run, const std::string& file, bool force,
                                   bool& created) {
  // The error_code overload does not throw on a path it cannot inspect; exists is then false and
  // the fopen below decides.
  std::error_code error;
  const bool exists = std::filesystem::exists(file, error);
  if (exists && !force) {
    Outcome outcome = run.Failure(TextId::kFileExists, {{"file", file}});
    return AdviseIn(outcome, run.language(), TextId::kForceOrAnotherFile);
  }
  // On an existing file, "ab" tests writability without emptying it, so a --force dump that fails
  // later leaves the old contents in place; "wb" creates the missing file.
  std::FILE* probe = std::fopen(file.c_str(), exists ? "ab" : "wb");
  if (probe == nullptr) {
    Outcome outcome =
        run.Failure(TextId::kCannotWrite, {{"file", file}, {"reason", std::strerror(errno)}});
    return AdviseIn(outcome, run.language(), TextId::kWritableFolder);
  }
  std::fclose(probe);
  // Only a file made here is ever removed, so a file the person already had is never deleted.
  created = !exists;
  return std::nullopt;
}

}  // namespace

Outcome RunDump(ToolRun& run, ToolPorts& ports, const Console& console,
                const CommandOptions& options) {
  const std::string& file = options.file;
  bool created = false;
  if (auto refused = CannotWrite(run, file, options.force, created))
    return *refused;
  CheckFindings findings;
  auto detected = Detect(run, ports, console, options.choice);
  std::optional<Outcome> failure;
  // Detect gives either a failure Outcome or the chosen reader; Check returns 0 on success.
  if (auto* failed = std::get_if<Outcome>(&detected)) {
    failure = std::move(*failed);
  } else {
    findings.reader = std::get<ChosenOne>(std::move(detected));
    if (const MessageId checked = run.Check(); checked != 0)
      failure = WithReader(run.Failure(checked), findings.reader);
  }
  if (failure) {
    if (created)
      std::filesystem::remove(file);
    return *failure;
  }
  // A check that found an interrupted update gives no dump; the advice names the update command
  // for this reader instead.
  if (run.State().checked && run.State().checked->interrupted()) {
    if (created)
      std::filesystem::remove(file);
    Outcome outcome = run.Failure(TextId::kCutOffNoDump);
    AdviseIn(outcome, console.language, TextId::kFinishUpdateFirst,
             {{"command", CommandFor(findings.reader, console, {"update"}, true)}});
    return WithReader(std::move(outcome), findings.reader);
  }
  const FirmwareImage& image = run.State().deviceImage;
  const std::vector<uint8_t> bytes = StoredImageBytes(image.config, image, image.trailer);
  // errno is cleared so that a failure reports this write's cause; with no cause set, the fixed
  // reason is used.
  errno = 0;
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  stream.close();
  // Tested after close, so an error while flushing on close also fails the dump.
  if (!stream) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the write failed";
    if (created)
      std::filesystem::remove(file);
    return WithReader(run.Failure(TextId::kCannotWrite, {{"file", file}, {"reason", reason}}),
                      findings.reader);
  }
  Say(console, Words(console.language, TextId::kWroteDump,
                     {{"reader", findings.reader.label},
                      {"length", std::to_string(bytes.size())},
                      {"file", file}}));
  return WithReader({kExitSuccess, {{"file", file}, {"length", bytes.size()}}}, findings.reader);
}

}  // namespace kq::cli
