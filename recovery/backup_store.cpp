/*
 * Keeps reader backups as file pairs in its own StateStore's backups folder: "<name>.bin" holds
 * the bytes and "<name>.meta" holds the description. Backups in other stores are listed too,
 * marked untrusted. Save creates the .bin exclusively, then the .meta, then prunes the same
 * reader's older backups. Listing counts a .bin only when a description names it or its name has
 * the earlier serial-and-time form, so a save that was cut off stays invisible until CleanUp
 * removes it. Public calls hold a recursive lock, because Save reaches List again through Find.
 */
#include "recovery/backup_store.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "image/firmware_image.h"
#include "recovery/record_id.h"
#include "recovery/record_retention.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

constexpr std::string_view kBackupSuffix = ".bin";
constexpr std::string_view kDescriptionSuffix = ".meta";
// How many fresh names Save tries while Create reports the name as taken; any other failure ends
// the save at once.
constexpr int kNameAttempts = 8;
// "20261217T044847Z": the time in a backup's name.
constexpr std::size_t kCompactTimeLength = 16;
// A name this version gives: "<time>-<id>.bin".
constexpr std::size_t kNameLength = kCompactTimeLength + 1 + 8 + kBackupSuffix.size();

// A view over the text's characters with no copy, so the text must outlive the use of the span.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Assumes the name ends in ".bin", since it cuts that many characters: "<time>-<id>.bin" becomes
// "<time>-<id>.meta".
std::string DescriptionName(std::string_view backupName) {
  return std::string(backupName.substr(0, backupName.size() - kBackupSuffix.size())) +
         std::string(kDescriptionSuffix);
}

// "20261217T044847Z" back to "2026-12-17T04:48:47Z"; empty when it is not such a time.
std::string IsoFromCompact(std::string_view compact) {
  // Only the length, the 'T' and the 'Z' are checked; the digits are copied through unchecked.
  if (compact.size() != kCompactTimeLength || compact[8] != 'T' || compact.back() != 'Z')
    return {};
  return std::string(compact.substr(0, 4)) + '-' + std::string(compact.substr(4, 2)) + '-' +
         std::string(compact.substr(6, 2)) + 'T' + std::string(compact.substr(9, 2)) + ':' +
         std::string(compact.substr(11, 2)) + ':' + std::string(compact.substr(13, 2)) + 'Z';
}

// Needs exactly kNameLength characters (16 + 1 + 8 + 4 = 29), a time at the front and a '-' right
// after it; the id's characters are not checked.
bool IsNewStyleName(std::string_view name) {
  return name.size() == kNameLength && name.ends_with(kBackupSuffix) &&
         !IsoFromCompact(name.substr(0, kCompactTimeLength)).empty() &&
         name[kCompactTimeLength] == '-';
}

// An earlier version named backups "<serial>-<time>.bin".
bool IsEarlierStyleName(std::string_view name) {
  // tail is 21. For "ABC-20261217T044847Z.bin" (24 characters), index 3 is '-' and the time starts
  // at index 4, which leaves a serial of at least one character. A 29-character new-style name has
  // 'T' at index 8, so the two forms never match the same name.
  const std::size_t tail = 1 + kCompactTimeLength + kBackupSuffix.size();
  return name.size() > tail && name.ends_with(kBackupSuffix) && name[name.size() - tail] == '-' &&
         !IsoFromCompact(name.substr(name.size() - tail + 1, kCompactTimeLength)).empty();
}

// Skips one kBlockSize at the front and one at the back and hashes what lies between; shorter
// input hashes as empty.
std::string SectionsSha256(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 * kBlockSize)
    return Sha256Hex({});
  return Sha256Hex(bytes.subspan(kBlockSize, bytes.size() - 2 * kBlockSize));
}

// A path as an absolute one without "." or ".." steps, so that two spellings of one file compare
// equal.
std::filesystem::path SamePathForm(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // If absolute() fails, the path is normalised as given; lexical normalising does not follow
  // symbolic links.
  return (error ? std::filesystem::path(path) : absolute).lexically_normal();
}

}  // namespace

BackupStore::BackupStore(StateStore& own, std::vector<StateStore*> alsoSearched, Now now)
    : own_(own), now_(std::move(now)) {
  for (StateStore* store : alsoSearched) {
    // Dropping the own store keeps its backups from being listed twice, once as trusted and once
    // as not.
    if (store != nullptr && store != &own_)
      searched_.push_back(store);
  }
}

std::string BackupStore::Folder() const {
  return own_.PathOf(StateFolder::kBackups, "");
}

std::vector<BackupRecord> BackupStore::ListStore(StateStore& store, bool trusted) const {
  std::vector<BackupRecord> backups;
  std::vector<RecordEntry> entries = store.Entries(StateFolder::kBackups);
  // Unusable entries are dropped before the name set is built, so they neither list nor count as a
  // present description.
  std::erase_if(entries, [](const RecordEntry& entry) { return !entry.usable; });
  std::map<std::string, bool> names;
  for (const RecordEntry& entry : entries)
    names[entry.name] = true;
  for (const RecordEntry& entry : entries) {
    const std::string& name = entry.name;
    if (!name.ends_with(kBackupSuffix))
      continue;
    BackupRecord backup;
    backup.name = name;
    backup.path = store.PathOf(StateFolder::kBackups, name);
    backup.store = &store;
    backup.trusted = trusted;
    backup.length = entry.size;
    if (names.contains(DescriptionName(name))) {
      const auto text = store.Read(StateFolder::kBackups, DescriptionName(name));
      ParsedBackupDescription parsed = text ? ParseBackupDescription(Text(*text))
                                            : ParsedBackupDescription{{}, "cannot be read"};
      if (parsed.description && parsed.description->file == name) {
        backup.created = parsed.description->created;
        backup.serial = parsed.description->serial;
        backup.description = std::move(parsed.description);
      } else {
        backup.problem = "its description " + DescriptionName(name) + " is " +
                         (parsed.problem.empty() ? "another file's" : parsed.problem);
      }
    } else if (IsEarlierStyleName(name)) {
      const std::size_t tail = 1 + kCompactTimeLength + kBackupSuffix.size();
      backup.created = IsoFromCompact(name.substr(name.size() - tail + 1, kCompactTimeLength));
      backup.serial = name.substr(0, name.size() - tail);
    } else {
      // A new-style .bin with no .meta is skipped here and removed later by CleanUp.
      continue;  // a save in progress, or one cut off before its description: not a backup yet
    }
    // Gives a backup with a damaged description its time back from its name.
    if (backup.created.empty() && IsNewStyleName(name))
      backup.created = IsoFromCompact(name.substr(0, kCompactTimeLength));
    backups.push_back(std::move(backup));
  }
  return backups;
}

std::vector<BackupRecord> BackupStore::List() const {
  std::lock_guard hold(lock_);
  std::vector<BackupRecord> backups = ListStore(own_, true);
  for (StateStore* store : searched_) {
    for (BackupRecord& backup : ListStore(*store, false))
      backups.push_back(std::move(backup));
  }
  std::sort(backups.begin(), backups.end(), [](const BackupRecord& a, const BackupRecord& b) {
    // The ISO texts share one form, so string order is time order. An empty created sorts last,
    // and equal times fall back to the path.
    return a.created != b.created ? a.created > b.created : a.path < b.path;
  });
  return backups;
}

BackupIntegrity BackupStore::Check(const BackupRecord& backup) const {
  if (!backup.description)
    return BackupIntegrity::kUnchecked;
  Sha256 hash;
  uint64_t length = 0;
  // Reads through the backup's own store, which may be a searched one, and never holds the whole
  // file at once.
  const bool read = backup.store->ReadInPieces(StateFolder::kBackups, backup.name,
                                               [&](std::span<const uint8_t> piece) {
                                                 hash.Add(piece);
                                                 length += piece.size();
                                               });
  if (!read)
    return BackupIntegrity::kUnreadable;
  // Both the length and the hash must agree.
  const bool intact =
      length == backup.description->length && HexOf(hash.Finish()) == backup.description->sha256;
  return intact ? BackupIntegrity::kIntact : BackupIntegrity::kDamaged;
}

std::optional<BackupRecord> BackupStore::Find(const std::string& path) const {
  if (path.empty())
    return std::nullopt;
  const auto wanted = SamePathForm(path);
  // Goes through List, so backups in searched stores match too; callers check trusted where that
  // matters.
  for (BackupRecord& backup : List()) {
    if (SamePathForm(backup.path) == wanted)
      return std::move(backup);
  }
  return std::nullopt;
}

bool BackupStore::HoldsSections(const std::string& sectionsSha256) const {
  std::lock_guard hold(lock_);
  // Only described backups in the own store count.
  for (const BackupRecord& backup : ListStore(own_, true)) {
    if (backup.description && backup.description->sectionsSha256 == sectionsSha256)
      return true;
  }
  return false;
}

BackupSave BackupStore::Save(std::span<const uint8_t> bytes, const BackupOwner& owner,
                             const std::string& keep) {
  std::lock_guard hold(lock_);
  BackupDescription description;
  description.created = IsoUtcText(now_());
  description.length = bytes.size();
  description.sha256 = Sha256Hex(bytes);
  description.sectionsSha256 = SectionsSha256(bytes);
  description.serial = owner.serial;
  description.place = owner.place;
  description.hardware = owner.hardware;
  description.fw1Version = owner.fw1Version;
  description.fw2Version = owner.fw2Version;
  const std::string key = BackupReaderKey(description);
  const std::vector<BackupRecord> before = ListStore(own_, true);
  // True only when the own store holds no described backup with the same reader key; backups with
  // an earlier-style name or a damaged description don't count.
  description.first = std::none_of(before.begin(), before.end(), [&](const BackupRecord& b) {
    return b.description && BackupReaderKey(*b.description) == key;
  });

  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Each attempt takes a new id and a new reading of the clock.
    description.file = CompactUtcText(now_()) + "-" + NewRecordId() + std::string(kBackupSuffix);
    const RecordCreation file = own_.Create(StateFolder::kBackups, description.file, bytes);
    if (file.nameTaken)
      continue;
    // Any failure other than a taken name is final.
    if (!file.created)
      return {std::nullopt, file.error};
    const RecordCreation described =
        own_.Create(StateFolder::kBackups, DescriptionName(description.file),
                    Bytes(FormatBackupDescription(description)));
    // Removing the new file leaves no undescribed backup behind a failed description.
    if (!described.created) {
      own_.Remove(StateFolder::kBackups, description.file);
      return {std::nullopt,
              described.error.empty() ? "cannot describe the backup" : described.error};
    }
    std::vector<std::string> kept = {description.file};
    // Find(keep) is empty when keep is empty. A backup in a searched store is outside the own
    // folder, so only a trusted one needs protecting.
    if (const auto restored = Find(keep); restored && restored->trusted)
      kept.push_back(restored->name);
    Prune(key, kept);
    // Only a backup that is there is one.
    if (!own_.Read(StateFolder::kBackups, DescriptionName(description.file)))
      return {std::nullopt, "the backup vanished from " + Folder()};
    return {own_.PathOf(StateFolder::kBackups, description.file), {}};
  }
  return {std::nullopt, "no free name for a backup in " + Folder()};
}

// Candidates are the own store's described, non-first backups with this reader key that keep does
// not name. Backups with an earlier-style name or a damaged description are never pruned.
void BackupStore::Prune(const std::string& readerKey, const std::vector<std::string>& keep) {
  std::map<std::string, RecordEntry> entries;
  for (RecordEntry& entry : own_.Entries(StateFolder::kBackups))
    entries[entry.name] = std::move(entry);
  std::vector<BackupRecord> mine;
  for (BackupRecord& backup : ListStore(own_, true)) {
    if (backup.description && BackupReaderKey(*backup.description) == readerKey &&
        !backup.description->first &&
        std::find(keep.begin(), keep.end(), backup.name) == keep.end()) {
      mine.push_back(std::move(backup));
    }
  }
  // Newest first, by the age of the files; the kept ones count among the newest.
  std::sort(mine.begin(), mine.end(), [&](const BackupRecord& a, const BackupRecord& b) {
    // Ties in modification time fall back to descending name order.
    const auto& ta = entries[a.name].modified;
    const auto& tb = entries[b.name].modified;
    return ta != tb ? ta > tb : a.name > b.name;
  });
  // With two kept names, the newest kBackupsPerReader − 2 candidates stay. When keep fills the
  // limit, room is 0 and every candidate goes.
  const std::size_t room = kBackupsPerReader > keep.size() ? kBackupsPerReader - keep.size() : 0;
  for (std::size_t i = room; i < mine.size(); ++i) {
    // Removes the file first, then its description.
    own_.Remove(StateFolder::kBackups, mine[i].name);
    own_.Remove(StateFolder::kBackups, DescriptionName(mine[i].name));
  }
}

// The age limits give a save in progress time to finish. Earlier-style .bin files have no
// description and are never removed here.
void BackupStore::CleanUp() {
  std::lock_guard hold(lock_);
  const auto now = now_();
  std::map<std::string, bool> names;
  std::vector<RecordEntry> entries = own_.Entries(StateFolder::kBackups);
  std::erase_if(entries, [](const RecordEntry& entry) { return !entry.usable; });
  for (const RecordEntry& entry : entries)
    names[entry.name] = true;
  for (const RecordEntry& entry : entries) {
    const std::string& name = entry.name;
    if (name.ends_with(kDescriptionSuffix)) {
      const std::string file =
          name.substr(0, name.size() - kDescriptionSuffix.size()) + std::string(kBackupSuffix);
      // A .meta whose .bin is unusable also counts as having no file.
      if (!names.contains(file) && now - entry.modified > retention::kLeftovers)
        own_.Remove(StateFolder::kBackups, name);
    } else if (IsNewStyleName(name) && !names.contains(DescriptionName(name)) &&
               now - entry.modified > retention::kUndescribedBackups) {
      own_.Remove(StateFolder::kBackups, name);
    }
  }
}

}  // namespace kq
