#include "recovery/update_journal.h"

#include <algorithm>

#include "image/config_identity.h"
#include "recovery/checked_record.h"

namespace kq {
namespace {

constexpr std::string_view kFirstLine = "kq4806-fwupdate update journal 2";
// The earlier format: no id, stage, hardware or image checksum. Its journals are still read, so
// that an update an earlier version left unfinished can be finished.
constexpr std::string_view kFirstLineVersion1 = "kq4806-fwupdate update journal 1";
// The largest image an update writes fits the three address bytes of SPI flash.
constexpr uint32_t kLargestWrite = 16 * 1024 * 1024;

using Field = RecordField<UpdateJournal>;

std::optional<JournalStage> StageNamed(std::string_view name) {
  for (const JournalStage stage : {JournalStage::kPrepared, JournalStage::kIdentity}) {
    if (StageName(stage) == name)
      return stage;
  }
  return std::nullopt;
}

// The fields both formats have.
std::vector<Field> CommonFields() {
  using J = UpdateJournal;
  return {
      TextField<J>(
          "kind", [](auto& j) -> auto& { return j.kind; }),
      TextField<J>(
          "created", [](auto& j) -> auto& { return j.created; }),
      TextField<J>(
          "usb-instance", [](auto& j) -> auto& { return j.reader.usbInstanceId; }),
      TextField<J>(
          "usb-location", [](auto& j) -> auto& { return j.reader.usbLocation; }),
      Hex16Field<J>(
          "vendor-id", [](auto& j) -> auto& { return j.reader.vendorId; }),
      Hex16Field<J>(
          "product-id", [](auto& j) -> auto& { return j.reader.productId; }),
      TextField<J>(
          "serial", [](auto& j) -> auto& { return j.reader.serial; }),
      TextField<J>(
          "disk", [](auto& j) -> auto& { return j.reader.diskPath; }),
      DecimalField<J>(
          "write-length", [](auto& j) -> auto& { return j.writeLength; }),
      TextField<J>(
          "image-fw1", [](auto& j) -> auto& { return j.imageFw1Version; }),
      TextField<J>(
          "image-fw2", [](auto& j) -> auto& { return j.imageFw2Version; }),
      TextField<J>(
          "reader-fw1", [](auto& j) -> auto& { return j.deviceFw1Version; }),
      TextField<J>(
          "reader-fw2", [](auto& j) -> auto& { return j.deviceFw2Version; }),
      BlockField<J>(
          "config", [](auto& j) -> auto& { return j.config; }),
      BlockField<J>(
          "trailer", [](auto& j) -> auto& { return j.trailer; }),
  };
}

const std::vector<Field>& FieldsVersion1() {
  static const std::vector<Field> fields = CommonFields();
  return fields;
}

const std::vector<Field>& Fields() {
  using J = UpdateJournal;
  static const std::vector<Field> fields = [] {
    std::vector<Field> all = {
        {"id", [](const J& j) { return j.id; },
         [](std::string_view text, J& j) {
           j.id = std::string(text);
           return IsJournalId(text);
         }},
        {"stage", [](const J& j) { return std::string(StageName(j.stage)); },
         [](std::string_view text, J& j) {
           const auto stage = StageNamed(text);
           if (stage)
             j.stage = *stage;
           return stage.has_value();
         }},
        DecimalField<J>(
            "chip-type", [](auto& j) -> auto& { return j.hardware.chipType; }),
        TextField<J>(
            "storage", [](auto& j) -> auto& { return j.hardware.storage; }),
        DecimalField<J>(
            "flash-row", [](auto& j) -> auto& { return j.hardware.flashRow; }),
        TextField<J>(
            "flash-answer", [](auto& j) -> auto& { return j.hardware.flashAnswer; }),
        DecimalField<J>(
            "storage-size", [](auto& j) -> auto& { return j.hardware.storageBytes; }),
        TextField<J>(
            "image-sha256", [](auto& j) -> auto& { return j.imageSha256; }),
    };
    for (Field& field : CommonFields())
      all.push_back(std::move(field));
    return all;
  }();
  return fields;
}

ParsedJournal Refused(std::string problem) {
  return {std::nullopt, std::move(problem)};
}

// A journal's configuration block must be one a reader can run with: signed, and its string
// descriptors whole.
std::string ConfigProblem(const ConfigBlock& config) {
  if (!HasConfigSignature(config))
    return "its configuration block is not signed: it names no reader";
  if (!SerialNumberOf(config))
    return "its configuration block's string descriptors are broken";
  return {};
}

}  // namespace

std::string_view StageName(JournalStage stage) {
  switch (stage) {
    case JournalStage::kPrepared:
      return "prepared";
    case JournalStage::kIdentity:
      return "identity";
    case JournalStage::kUnknown:
      break;
  }
  return "unknown";
}

bool IsJournalId(std::string_view text) {
  return text.size() == kJournalIdLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string FormatJournal(const UpdateJournal& journal) {
  return FormatRecord(kFirstLine, Fields(), journal);
}

ParsedJournal ParseJournal(std::string_view text) {
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  if (firstLine != kFirstLine && firstLine != kFirstLineVersion1)
    return Refused("not an update journal of this tool");
  const OpenedRecord opened = OpenRecord(text);
  if (!opened.problem.empty())
    return Refused(opened.problem);
  const bool version1 = firstLine == kFirstLineVersion1;
  UpdateJournal journal;
  if (version1)
    journal.stage = JournalStage::kUnknown;
  if (std::string problem =
          ParseFields(opened.lines, version1 ? FieldsVersion1() : Fields(), journal);
      !problem.empty()) {
    return Refused(std::move(problem));
  }
  if (journal.kind != kJournalKindUpdate && journal.kind != kJournalKindRestore)
    return Refused("written by another version of the tool (kind " + journal.kind + ")");
  if (std::string problem = ConfigProblem(journal.config); !problem.empty())
    return Refused(std::move(problem));
  if (journal.writeLength < 2 * kBlockSize || journal.writeLength > kLargestWrite)
    return Refused("damaged: its write length cannot be a reader's image");
  return {std::move(journal), {}};
}

}  // namespace kq
