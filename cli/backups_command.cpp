#include "cli/commands.h"
#include "cli/shell_words.h"
#include "cli/text_table.h"
#include "device/flash_part_summary.h"

namespace kq::cli {
namespace {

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

std::string FlashWords(const std::optional<BackupDescription>& description) {
  if (!description)
    return "-";
  if (description->hardware.storage == "sectors")
    return "sector storage";
  if (description->hardware.flashRow == kNoFlashId)
    return "-";
  return FlashPartSummary(description->hardware.flashRow);
}

}  // namespace

Outcome RunBackups(ToolPorts& ports, const Console& console) {
  Outcome outcome{kExitSuccess, {{"backups", nlohmann::json::array()}}};
  const BackupStore& store = ports.Records().backups();
  const std::vector<BackupRecord> backups = store.List();
  std::vector<std::vector<std::string>> rows = {
      {"TIME", "SERIAL", "FW1", "FW2", "FLASH", "CHECKSUM", "FILE"}};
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
                    d ? Printable(d->fw2Version) : "-", FlashWords(d),
                    std::string(IntegrityWords(integrity)) + (backup.trusted ? "" : " (not ours)"),
                    backup.path});
  }
  if (backups.empty()) {
    Say(console, "no backups yet (they are kept in " + ports.Records().BackupFolder() + ")");
    return outcome;
  }
  for (const std::string& line : AlignedLines(rows))
    Say(console, line);
  return outcome;
}

}  // namespace kq::cli
