#include "recovery/update_records.h"

#include <algorithm>

#include "image/config_identity.h"
#include "ports/device_text.h"
#include "recovery/record_text.h"

namespace kq {
namespace {

constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kBackupSuffix = ".bin";
// "-20261217T044847Z.bin" ends every backup's name.
constexpr std::size_t kBackupTimeLength = 16;
constexpr std::size_t kBackupTailLength = 1 + kBackupTimeLength + kBackupSuffix.size();

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The place a journal was written for: its location, or its USB node where the platform gave
// no location.
const std::string& PlaceOf(const ReaderIdentity& reader) {
  return reader.usbLocation.empty() ? reader.usbInstanceId : reader.usbLocation;
}

bool MatchesReader(const UpdateJournal& journal, const ReaderIdentity& reader) {
  if (HasOwnSerial(reader))
    return journal.reader.serial == reader.serial;
  return !PlaceOf(reader).empty() && PlaceOf(journal.reader) == PlaceOf(reader);
}

// "20261217T044847Z" back to "2026-12-17T04:48:47Z"; empty when it is not such a time.
std::string IsoFromCompact(std::string_view compact) {
  if (compact.size() != kBackupTimeLength || compact[8] != 'T' || compact.back() != 'Z')
    return {};
  return std::string(compact.substr(0, 4)) + '-' + std::string(compact.substr(4, 2)) + '-' +
         std::string(compact.substr(6, 2)) + 'T' + std::string(compact.substr(9, 2)) + ':' +
         std::string(compact.substr(11, 2)) + ':' + std::string(compact.substr(13, 2)) + 'Z';
}

bool IsBackupName(std::string_view name) {
  return name.size() > kBackupTailLength && name.ends_with(kBackupSuffix) &&
         name[name.size() - kBackupTailLength] == '-' &&
         !IsoFromCompact(name.substr(name.size() - kBackupTailLength + 1, kBackupTimeLength))
              .empty();
}

// The part of a backup's name that names its reader.
std::string_view BackupReaderPart(std::string_view name) {
  return name.substr(0, name.size() - kBackupTailLength);
}

}  // namespace

UpdateRecords::UpdateRecords(StateStore& own, std::vector<StateStore*> alsoSearched, Now now)
    : own_(own), now_(std::move(now)) {
  stores_.push_back(&own_);
  for (StateStore* store : alsoSearched) {
    if (store != nullptr && store != &own_)
      stores_.push_back(store);
  }
}

std::string UpdateRecords::JournalName(const ReaderIdentity& reader) const {
  if (HasOwnSerial(reader))
    return "serial-" + FileNamePart(reader.serial) + std::string(kJournalSuffix);
  return "place-" + FileNamePart(PlaceOf(reader)) + std::string(kJournalSuffix);
}

std::vector<FoundJournal> UpdateRecords::ReadJournals(std::vector<std::string>& refused) {
  std::vector<FoundJournal> journals;
  for (StateStore* store : stores_) {
    for (const std::string& name : store->List(StateFolder::kJournals)) {
      if (!name.ends_with(kJournalSuffix))
        continue;
      const std::string path = store->PathOf(StateFolder::kJournals, name);
      const auto bytes = store->Read(StateFolder::kJournals, name);
      ParsedJournal parsed =
          bytes ? ParseJournal(Text(*bytes)) : ParsedJournal{std::nullopt, "cannot be read"};
      if (parsed.journal) {
        journals.push_back({std::move(*parsed.journal), store, name, path});
        continue;
      }
      // Kept for a person to look at, but out of the way of every later search.
      const std::string aside = name + "." + CompactUtcText(now_()) + ".refused";
      const bool moved = store->Rename(StateFolder::kJournals, name, aside);
      refused.push_back(
          path + ": " + parsed.problem +
          (moved ? "; kept as " + store->PathOf(StateFolder::kJournals, aside) : std::string()));
    }
  }
  return journals;
}

JournalSearch UpdateRecords::FindJournal(const ReaderIdentity& reader) {
  std::lock_guard hold(lock_);
  JournalSearch search;
  std::vector<FoundJournal> matches;
  for (FoundJournal& found : ReadJournals(search.refused)) {
    if (MatchesReader(found.journal, reader))
      matches.push_back(std::move(found));
  }
  if (matches.empty())
    return search;
  // Journals of one serial number are all this reader's: the newest tells its last update. At
  // a place, journals of several readers leave no way to tell which one this is.
  if (!HasOwnSerial(reader) && matches.size() > 1) {
    search.ambiguous = true;
    return search;
  }
  std::sort(matches.begin(), matches.end(), [](const FoundJournal& a, const FoundJournal& b) {
    return a.journal.created > b.journal.created;
  });
  search.match = std::move(matches.front());
  return search;
}

JournalWrite UpdateRecords::WriteJournal(UpdateJournal journal) {
  std::lock_guard hold(lock_);
  journal.created = IsoUtcText(now_());
  const std::string name = JournalName(journal.reader);
  const std::string text = FormatJournal(journal);
  if (std::string error = own_.Write(StateFolder::kJournals, name, Bytes(text)); !error.empty())
    return {std::nullopt, std::move(error)};
  // Older journals of this reader tell of updates this one replaces.
  std::vector<std::string> refused;
  for (const FoundJournal& older : ReadJournals(refused)) {
    const bool same = older.store == &own_ && older.name == name;
    if (!same && MatchesReader(older.journal, journal.reader))
      RemoveJournal(older);
  }
  const std::string path = own_.PathOf(StateFolder::kJournals, name);
  return {FoundJournal{std::move(journal), &own_, name, path}, {}};
}

JournalWrite UpdateRecords::RewriteJournal(const FoundJournal& found,
                                           const ReaderIdentity& seenNow) {
  std::lock_guard hold(lock_);
  FoundJournal rewritten = found;
  UpdateJournal& journal = rewritten.journal;
  journal.created = IsoUtcText(now_());
  journal.reader.usbInstanceId = seenNow.usbInstanceId;
  journal.reader.usbLocation = seenNow.usbLocation;
  journal.reader.diskPath = seenNow.diskPath;
  std::string error =
      found.store->Write(StateFolder::kJournals, found.name, Bytes(FormatJournal(journal)));
  if (!error.empty())
    return {std::nullopt, std::move(error)};
  return {std::move(rewritten), {}};
}

bool UpdateRecords::RemoveJournal(const FoundJournal& found) {
  std::lock_guard hold(lock_);
  return found.store != nullptr && found.store->Remove(StateFolder::kJournals, found.name);
}

std::optional<std::string> UpdateRecords::SaveBackup(std::span<const uint8_t> bytes,
                                                     std::string& error) {
  std::lock_guard hold(lock_);
  ConfigBlock config{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), config.size()), config.begin());
  const std::string serial = Utf16ToUtf8(SerialNumberOf(config).value_or(u"unknown"));
  const std::string prefix = FileNamePart(serial.empty() ? "unknown" : serial);
  const std::string name = prefix + "-" + CompactUtcText(now_()) + std::string(kBackupSuffix);
  error = own_.Write(StateFolder::kBackups, name, bytes);
  if (!error.empty())
    return std::nullopt;
  PruneBackups(prefix);
  return own_.PathOf(StateFolder::kBackups, name);
}

void UpdateRecords::PruneBackups(const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : own_.List(StateFolder::kBackups)) {
    if (IsBackupName(name) && BackupReaderPart(name) == prefix)
      names.push_back(name);
  }
  if (names.size() <= kBackupsPerReader)
    return;
  std::sort(names.begin(), names.end());  // oldest first: the time sorts as text
  for (std::size_t i = 0; i + kBackupsPerReader < names.size(); ++i)
    own_.Remove(StateFolder::kBackups, names[i]);
}

std::vector<BackupRecord> UpdateRecords::Backups() const {
  std::lock_guard hold(lock_);
  std::vector<BackupRecord> backups;
  for (StateStore* store : stores_) {
    for (const std::string& name : store->List(StateFolder::kBackups)) {
      if (!IsBackupName(name))
        continue;
      auto bytes = store->Read(StateFolder::kBackups, name);
      if (!bytes)
        continue;
      const std::string_view time(name.data() + name.size() - kBackupTailLength + 1,
                                  kBackupTimeLength);
      backups.push_back({store->PathOf(StateFolder::kBackups, name), name, IsoFromCompact(time),
                         std::move(*bytes)});
    }
  }
  std::sort(backups.begin(), backups.end(), [](const BackupRecord& a, const BackupRecord& b) {
    return a.created != b.created ? a.created > b.created : a.name < b.name;
  });
  return backups;
}

std::string UpdateRecords::JournalFolder() const {
  return own_.PathOf(StateFolder::kJournals, "");
}

std::string UpdateRecords::BackupFolder() const {
  return own_.PathOf(StateFolder::kBackups, "");
}

}  // namespace kq
