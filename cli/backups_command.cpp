/*
 * Lists the backups kept in the tool's records, both as a table for the person and as an array of
 * objects for JSON. RunBackups checks each record's integrity through the store, then builds a
 * JSON entry and a table row from that same record. The header row goes in first so that
 * AlignedLines sizes every column from all the rows. The JSON words stay English, while the
 * table's words follow the console's language. With no backups, only the folder where they are
 * looked for is said, and the JSON still carries an empty array.
 */
#include "cli/commands.h"
#include "cli/part_description.h"
#include "cli/shell_words.h"
#include "cli/text_table.h"
#include "device/flash_part_summary.h"

namespace kq::cli {
namespace {

// As the JSON output names it.
const char* IntegrityWords(BackupIntegrity integrity) {
  // These words stay fixed in every language, while the table uses IntegrityPhrase instead. The
  // empty string comes back only for a value outside the four listed.
  switch (integrity) {
    case BackupIntegrity::kIntact:
      return "intact";
    case BackupIntegrity::kDamaged:
      return "DAMAGED";
    case BackupIntegrity::kUnchecked:
      return "no checksum";
    case BackupIntegrity::kUnreadable:
      return "unreadable";
  }
  return "";
}

TextId IntegrityPhrase(BackupIntegrity integrity) {
  switch (integrity) {
    case BackupIntegrity::kIntact:
      return TextId::kIntact;
    case BackupIntegrity::kDamaged:
      return TextId::kDamaged;
    case BackupIntegrity::kUnchecked:
      return TextId::kNoChecksum;
    case BackupIntegrity::kUnreadable:
      break;
  }
  return TextId::kUnreadable;
}

// Gives a dash when there is no description or no known flash row. A reader that stores in sectors
// is named as such before its flash row is looked at. The JSON calls this with the English
// default.
std::string FlashWords(const std::optional<BackupDescription>& description,
                       Language language = Language::kEnglish) {
  if (!description)
    return "-";
  if (description->hardware.storage == "sectors")
    return std::string(Words(language, TextId::kStorageSectors));
  if (description->hardware.flashRow == kNoFlashId)
    return "-";
  return FlashPartWords(description->hardware.flashRow, language);
}

// Where the backups are kept, and where those of the other kind of reader are: emulated readers
// keep their records apart from real ones, and a person who tried the emulated example looks for
// them with the plain command.
std::string NoBackupsWords(ToolPorts& ports, Language language) {
  const std::string folder = ports.Records().BackupFolder();
  const std::string other = ports.OtherKindsBackupFolder();
  // With no other folder, or with both kinds sharing one folder, only one folder is named.
  if (other.empty() || other == folder)
    return Words(language, TextId::kNoBackups, {{"folder", folder}});
  return Words(language, ports.Emulated() ? TextId::kNoEmulatedBackups : TextId::kNoRealBackups,
               {{"folder", folder}, {"other", other}});
}

}  // namespace

Outcome RunBackups(ToolPorts& ports, const Console& console) {
  // Starts as a success with an empty array, so the backups key is in the JSON even when nothing
  // is found.
  Outcome outcome{kExitSuccess, {{"backups", nlohmann::json::array()}}};
  const BackupStore& store = ports.Records().backups();
  const std::vector<BackupRecord> backups = store.List();
  const Language language = console.language;
  std::vector<std::vector<std::string>> rows = {
      {std::string(Words(language, TextId::kBackupsHeadTime)),
       std::string(Words(language, TextId::kListHeadSerial)), "FW1", "FW2",
       std::string(Words(language, TextId::kBackupsHeadFlash)),
       std::string(Words(language, TextId::kBackupsHeadChecksum)),
       std::string(Words(language, TextId::kBackupsHeadFile))}};
  for (const BackupRecord& backup : backups) {
    // Integrity is judged now by the store, not read from the record.
    const BackupIntegrity integrity = store.Check(backup);
    const auto& d = backup.description;
    nlohmann::json json = {{"file", backup.path},
                           {"created", backup.created},
                           {"serial", backup.serial},
                           {"length", backup.length},
                           {"integrity", IntegrityWords(integrity)},
                           {"fw1Version", d ? nlohmann::json(d->fw1Version) : nullptr},
                           {"fw2Version", d ? nlohmann::json(d->fw2Version) : nullptr},
                           {"flashPart", FlashWords(d)},
                           {"usbLocation", d ? nlohmann::json(d->place) : nullptr},
                           {"first", d && d->first},
                           {"trusted", backup.trusted}};
    if (!backup.problem.empty())
      json["problem"] = backup.problem;
    outcome.json["backups"].push_back(std::move(json));
    // The integrity cell gets the not-ours phrase appended when the record is not trusted. A
    // missing description puts dashes in both version cells.
    rows.push_back({backup.created, Printable(backup.serial), d ? Printable(d->fw1Version) : "-",
                    d ? Printable(d->fw2Version) : "-", FlashWords(d, language),
                    std::string(Words(language, IntegrityPhrase(integrity))) +
                        std::string(backup.trusted ? "" : Words(language, TextId::kNotOurs)),
                    backup.path});
  }
  // The header row is not printed alone; instead the person is told where backups are looked for.
  if (backups.empty()) {
    Say(console, NoBackupsWords(ports, language));
    return outcome;
  }
  for (const std::string& line : AlignedLines(rows))
    Say(console, line);
  return outcome;
}

}  // namespace kq::cli
