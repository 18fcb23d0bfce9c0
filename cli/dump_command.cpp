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
  std::error_code error;
  const bool exists = std::filesystem::exists(file, error);
  if (exists && !force) {
    Outcome outcome = run.Failure(0, file + " exists; nothing was read or written");
    return outcome.Advise("add --force to overwrite it, or name another file");
  }
  std::FILE* probe = std::fopen(file.c_str(), exists ? "ab" : "wb");
  if (probe == nullptr) {
    Outcome outcome = run.Failure(0, "cannot write " + file + " (" + std::strerror(errno) + ")");
    return outcome.Advise("name a file in a directory you may write to");
  }
  std::fclose(probe);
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
  if (run.State().checked && run.State().checked->interrupted()) {
    if (created)
      std::filesystem::remove(file);
    Outcome outcome = run.Failure(0,
                                  "the reader's update was cut off: it holds no whole image "
                                  "to dump; nothing was written");
    return WithReader(
        std::move(outcome.Advise("finish its update first: `" +
                                 CommandFor(findings.reader, console, {"update"}, true) + "`")),
        findings.reader);
  }
  const FirmwareImage& image = run.State().deviceImage;
  const std::vector<uint8_t> bytes = StoredImageBytes(image.config, image, image.trailer);
  errno = 0;
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the write failed";
    if (created)
      std::filesystem::remove(file);
    return WithReader(run.Failure(0, "cannot write " + file + " (" + reason + ")"),
                      findings.reader);
  }
  Say(console,
      findings.reader.label + ": wrote " + std::to_string(bytes.size()) + " bytes to " + file);
  return WithReader({kExitSuccess, {{"file", file}, {"length", bytes.size()}}}, findings.reader);
}

}  // namespace kq::cli
