#include "cli/commands.h"
#include "cli/part_description.h"
#include "cli/shell_words.h"
#include "cli/text_table.h"
#include "device/flash_part_summary.h"

namespace kq::cli {
namespace {

// As the JSON output names it.
const char* IntegrityWords(BackupIntegrity integrity) {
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

Phrase IntegrityPhrase(BackupIntegrity integrity) {
  switch (integrity) {
    case BackupIntegrity::kIntact:
      return Phrase::kIntact;
    case BackupIntegrity::kDamaged:
      return Phrase::kDamaged;
    case BackupIntegrity::kUnchecked:
      return Phrase::kNoChecksum;
    case BackupIntegrity::kUnreadable:
      break;
  }
  return Phrase::kUnreadable;
}

std::string FlashWords(const std::optional<BackupDescription>& description,
                       Language language = Language::kEnglish) {
  if (!description)
    return "-";
  if (description->hardware.storage == "sectors")
    return std::string(Say(language, Phrase::kStorageSectors));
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
  if (other.empty() || other == folder)
    return Say(language, Phrase::kNoBackups, {{"folder", folder}});
  return Say(language, ports.Emulated() ? Phrase::kNoEmulatedBackups : Phrase::kNoRealBackups,
             {{"folder", folder}, {"other", other}});
}

}  // namespace

Outcome RunBackups(ToolPorts& ports, const Console& console) {
  Outcome outcome{kExitSuccess, {{"backups", nlohmann::json::array()}}};
  const BackupStore& store = ports.Records().backups();
  const std::vector<BackupRecord> backups = store.List();
  const Language language = console.language;
  std::vector<std::vector<std::string>> rows = {
      {std::string(Say(language, Phrase::kBackupsHeadTime)),
       std::string(Say(language, Phrase::kListHeadSerial)), "FW1", "FW2",
       std::string(Say(language, Phrase::kBackupsHeadFlash)),
       std::string(Say(language, Phrase::kBackupsHeadChecksum)),
       std::string(Say(language, Phrase::kBackupsHeadFile))}};
  for (const BackupRecord& backup : backups) {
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
    rows.push_back({backup.created, Printable(backup.serial), d ? Printable(d->fw1Version) : "-",
                    d ? Printable(d->fw2Version) : "-", FlashWords(d, language),
                    std::string(Say(language, IntegrityPhrase(integrity))) +
                        std::string(backup.trusted ? "" : Say(language, Phrase::kNotOurs)),
                    backup.path});
  }
  if (backups.empty()) {
    Say(console, NoBackupsWords(ports, language));
    return outcome;
  }
  for (const std::string& line : AlignedLines(rows))
    Say(console, line);
  return outcome;
}

}  // namespace kq::cli
