/*
 * Writes and reads the text record that describes a backup file. One field table drives both
 * FormatRecord and ParseFields, so each field's name, order and conversion are given once. Parsing
 * demands the exact first line, lets OpenRecord and ParseFields report problems, then requires
 * both checksums to be 32 bytes of hex.
 */
#include "recovery/backup_description.h"

#include <vector>

#include "recovery/checked_record.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLine = "kq4806-fwupdate backup 1";

using Field = RecordField<BackupDescription>;

// A SHA-256 digest is 32 bytes, so text that FromHex rejects or that decodes to another length
// fails.
bool IsSha256Hex(std::string_view text) {
  const auto bytes = FromHex(text);
  return bytes && bytes->size() == 32;
}

const std::vector<Field>& Fields() {
  using B = BackupDescription;
  // Built once on first use and shared by formatting and parsing.
  static const std::vector<Field> fields = {
      TextField<B>(
          "file", [](auto& b) -> auto& { return b.file; }),
      TextField<B>(
          "created", [](auto& b) -> auto& { return b.created; }),
      DecimalField<B>(
          "length", [](auto& b) -> auto& { return b.length; }),
      TextField<B>(
          "sha256", [](auto& b) -> auto& { return b.sha256; }),
      TextField<B>(
          "sections-sha256", [](auto& b) -> auto& { return b.sectionsSha256; }),
      TextField<B>(
          "serial", [](auto& b) -> auto& { return b.serial; }),
      TextField<B>(
          "place", [](auto& b) -> auto& { return b.place; }),
      DecimalField<B>(
          "chip-type", [](auto& b) -> auto& { return b.hardware.chipType; }),
      TextField<B>(
          "storage", [](auto& b) -> auto& { return b.hardware.storage; }),
      DecimalField<B>(
          "flash-row", [](auto& b) -> auto& { return b.hardware.flashRow; }),
      TextField<B>(
          "flash-answer", [](auto& b) -> auto& { return b.hardware.flashAnswer; }),
      DecimalField<B>(
          "storage-size", [](auto& b) -> auto& { return b.hardware.storageBytes; }),
      TextField<B>(
          "fw1", [](auto& b) -> auto& { return b.fw1Version; }),
      TextField<B>(
          "fw2", [](auto& b) -> auto& { return b.fw2Version; }),
      {"first", [](const B& b) { return std::string(b.first ? "yes" : "no"); },
       [](std::string_view text, B& b) {
         // Any text other than yes or no is refused, though b.first has already been set false by
         // then.
         b.first = text == "yes";
         return text == "yes" || text == "no";
       }},
  };
  return fields;
}

}  // namespace

std::string FormatBackupDescription(const BackupDescription& description) {
  return FormatRecord(kFirstLine, Fields(), description);
}

ParsedBackupDescription ParseBackupDescription(std::string_view text) {
  // Text with no newline is compared whole; a missing or different first line is refused before
  // anything else is parsed.
  if (text.substr(0, text.find('\n')) != kFirstLine)
    return {std::nullopt, "not a backup description of this tool"};
  const OpenedRecord opened = OpenRecord(text);
  if (!opened.problem.empty())
    return {std::nullopt, opened.problem};
  BackupDescription description;
  if (std::string problem = ParseFields(opened.lines, Fields(), description); !problem.empty())
    return {std::nullopt, std::move(problem)};
  if (!IsSha256Hex(description.sha256) || !IsSha256Hex(description.sectionsSha256))
    return {std::nullopt, "damaged: a checksum cannot be read"};
  return {std::move(description), {}};
}

std::string BackupReaderKey(const BackupDescription& description) {
  // Fields are joined with newlines so that, for example, serial "A" with place "B1" and serial
  // "AB" with place "1" give different keys.
  return description.serial + '\n' + description.place + '\n' + description.hardware.flashAnswer +
         '\n' + std::to_string(description.hardware.chipType);
}

}  // namespace kq
