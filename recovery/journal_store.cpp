#include "recovery/journal_store.h"

#include <algorithm>
#include <set>

#include "recovery/record_id.h"
#include "recovery/record_retention.h"
#include "recovery/sha256.h"

namespace kq {
namespace {

constexpr std::string_view kJournalSuffix = ".journal";
// The image a journal's write puts down, beside it when nothing else could bring it back.
constexpr std::string_view kImageSuffix = ".image";
// Set aside: a journal refused as damaged or foreign, and one whose reader was seen whole.
constexpr std::string_view kRefusedSuffix = ".refused";
constexpr std::string_view kRetiredSuffix = ".retired";
// The note that a journal of another user's folder is settled by this run: "<id>.settled".
constexpr std::string_view kSettledSuffix = ".settled";
constexpr int kNameAttempts = 8;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view Text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The name of the image kept beside a journal: the journal's name with another ending.
std::string ImageName(std::string_view journalName) {
  return std::string(journalName.substr(0, journalName.size() - kJournalSuffix.size())) +
         std::string(kImageSuffix);
}

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [&](std::string_view suffix) { return name.ends_with(suffix); });
}

}  // namespace

JournalStore::JournalStore(StateStore& own, std::vector<StateStore*> alsoSearched, Now now)
    : own_(own), now_(std::move(now)) {
  for (StateStore* store : alsoSearched) {
    if (store != nullptr && store != &own_)
      searched_.push_back(store);
  }
}

std::string JournalStore::Folder() const {
  return own_.PathOf(StateFolder::kJournals, "");
}

bool JournalStore::Settled(const std::string& id) const {
  return !id.empty() && own_.Read(StateFolder::kJournals, id + std::string(kSettledSuffix));
}

void JournalStore::Settle(const std::string& id) {
  if (id.empty())
    return;
  const std::string stamp = IsoUtcText(now_());
  own_.Write(StateFolder::kJournals, id + std::string(kSettledSuffix), Bytes(stamp + "\n"));
}

void JournalStore::SetAside(StateStore& store, const std::string& name, std::string_view suffix) {
  if (store.Rename(StateFolder::kJournals, name, name + std::string(suffix)))
    return;
  // The name is taken by an earlier one: the time tells them apart.
  store.Rename(StateFolder::kJournals, name,
               name + "." + CompactUtcText(now_()) + "-" + NewRecordId() + std::string(suffix));
}

void JournalStore::Refuse(StateStore& store, const std::string& name, const std::string& problem,
                          std::vector<RecordNote>& refused) {
  RecordNote note{
      RecordNoteKind::kJournalRefused, store.PathOf(StateFolder::kJournals, name), problem, {}};
  // Kept for a person to look at, out of the way of every later search. A folder of another
  // user's is not this run's to change: its journal stays and is refused each time.
  if (store.Writable()) {
    SetAside(store, name, kRefusedSuffix);
    note.kind = RecordNoteKind::kJournalSetAside;
    note.name = name + std::string(kRefusedSuffix);
  }
  refused.push_back(std::move(note));
}

std::vector<FoundJournal> JournalStore::ReadStore(StateStore& store, bool trusted,
                                                  std::vector<RecordNote>& refused) {
  std::vector<FoundJournal> journals;
  for (const RecordEntry& entry : store.Entries(StateFolder::kJournals)) {
    const std::string& name = entry.name;
    if (!name.ends_with(kJournalSuffix))
      continue;
    if (!entry.usable) {
      Refuse(store, name, "it is no plain file of the folder's owner (a link?): it is never read",
             refused);
      continue;
    }
    const std::string path = store.PathOf(StateFolder::kJournals, name);
    const auto bytes = store.Read(StateFolder::kJournals, name);
    ParsedJournal parsed =
        bytes ? ParseJournal(Text(*bytes)) : ParsedJournal{std::nullopt, "cannot be read"};
    if (parsed.journal) {
      if (trusted || !Settled(parsed.journal->id))
        journals.push_back({std::move(*parsed.journal), &store, name, path, trusted});
      continue;
    }
    Refuse(store, name, parsed.problem, refused);
  }
  return journals;
}

std::vector<FoundJournal> JournalStore::Journals(std::vector<RecordNote>& refused) {
  std::lock_guard hold(lock_);
  std::vector<FoundJournal> journals = ReadStore(own_, true, refused);
  for (StateStore* store : searched_) {
    for (FoundJournal& found : ReadStore(*store, false, refused))
      journals.push_back(std::move(found));
  }
  return journals;
}

JournalWrite JournalStore::Start(UpdateJournal journal, std::span<const uint8_t> image) {
  std::lock_guard hold(lock_);
  journal.created = IsoUtcText(now_());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    journal.id = NewRecordId();
    const std::string name =
        CompactUtcText(now_()) + "-" + journal.id + std::string(kJournalSuffix);
    // Locked before it exists: no search ever meets it free while its writer runs.
    RecordLocking locked = own_.Lock(StateFolder::kJournals, name);
    if (locked.heldElsewhere)
      continue;
    if (locked.lock == nullptr)
      return {std::nullopt, locked.error, nullptr};
    if (!image.empty()) {
      const RecordCreation kept = own_.Create(StateFolder::kJournals, ImageName(name), image);
      if (kept.nameTaken)
        continue;
      if (!kept.created)
        return {std::nullopt, kept.error, nullptr};
    }
    const RecordCreation made =
        own_.Create(StateFolder::kJournals, name, Bytes(FormatJournal(journal)));
    if (made.created) {
      const std::string path = own_.PathOf(StateFolder::kJournals, name);
      return {
          FoundJournal{std::move(journal), &own_, name, path, true}, {}, std::move(locked.lock)};
    }
    if (!image.empty())
      own_.Remove(StateFolder::kJournals, ImageName(name));
    if (!made.nameTaken)
      return {std::nullopt, made.error, nullptr};
  }
  return {std::nullopt, "no free name for a journal in " + Folder(), nullptr};
}

JournalWrite JournalStore::Advance(const FoundJournal& found, JournalStage stage) {
  std::lock_guard hold(lock_);
  FoundJournal advanced = found;
  advanced.journal.stage = stage;
  if (std::string error = found.store->Write(StateFolder::kJournals, found.name,
                                             Bytes(FormatJournal(advanced.journal)));
      !error.empty()) {
    return {std::nullopt, std::move(error), nullptr};
  }
  return {std::move(advanced), {}, nullptr};
}

JournalWrite JournalStore::Resume(const FoundJournal& found, const ReaderIdentity& seenNow,
                                  const ReaderHardware& hardware) {
  std::lock_guard hold(lock_);
  UpdateJournal journal = found.journal;
  // A journal of the earlier version gets what this version keeps.
  if (journal.id.empty())
    journal.id = NewRecordId();
  journal.hardware = hardware;
  // The resumed write starts again from the erase: the storage names its reader again only once
  // the block is written anew.
  journal.stage = JournalStage::kPrepared;
  journal.reader.usbInstanceId = seenNow.usbInstanceId;
  journal.reader.usbLocation = seenNow.usbLocation;
  journal.reader.diskPath = seenNow.diskPath;
  if (InUse(found))
    return {std::nullopt, found.path + " is in use by another run of the tool", nullptr, true};
  if (!found.trusted) {
    // This run carries the job on in its own store: the other folder's journal is settled
    // before the first change, so that no later run meets the job twice.
    const std::optional<std::vector<uint8_t>> image = KeptImage(found);
    JournalWrite copied =
        Start(journal, image ? std::span<const uint8_t>(*image) : std::span<const uint8_t>());
    if (copied.journal)
      Settle(found.journal.id);
    return copied;
  }
  RecordLocking locked = own_.Lock(StateFolder::kJournals, found.name);
  if (locked.lock == nullptr) {
    return {
        std::nullopt,
        locked.heldElsewhere ? found.path + " is in use by another run of the tool" : locked.error,
        nullptr, locked.heldElsewhere};
  }
  journal.created = IsoUtcText(now_());
  FoundJournal resumed = found;
  resumed.journal = std::move(journal);
  if (std::string error =
          own_.Write(StateFolder::kJournals, found.name, Bytes(FormatJournal(resumed.journal)));
      !error.empty()) {
    return {std::nullopt, std::move(error), nullptr};
  }
  return {std::move(resumed), {}, std::move(locked.lock)};
}

std::optional<std::vector<uint8_t>> JournalStore::KeptImage(const FoundJournal& found) const {
  if (found.store == nullptr)
    return std::nullopt;
  std::optional<std::vector<uint8_t>> image =
      found.store->Read(StateFolder::kJournals, ImageName(found.name));
  if (!image || image->size() != found.journal.writeLength ||
      Sha256Hex(*image) != found.journal.imageSha256) {
    return std::nullopt;
  }
  return image;
}

bool JournalStore::InUse(const FoundJournal& found) const {
  return found.store != nullptr && found.store->Locked(StateFolder::kJournals, found.name);
}

bool JournalStore::Finish(const FoundJournal& found) {
  std::lock_guard hold(lock_);
  if (!found.trusted) {
    Settle(found.journal.id);
    return true;
  }
  const bool removed = found.store->Remove(StateFolder::kJournals, found.name);
  found.store->Remove(StateFolder::kJournals, ImageName(found.name));
  return removed;
}

void JournalStore::Retire(const FoundJournal& found) {
  std::lock_guard hold(lock_);
  if (!found.trusted) {
    Settle(found.journal.id);
    return;
  }
  SetAside(*found.store, found.name, kRetiredSuffix);
  found.store->Remove(StateFolder::kJournals, ImageName(found.name));
}

void JournalStore::CleanUp() {
  std::lock_guard hold(lock_);
  own_.RemoveLeftovers(retention::kLeftovers);
  const auto now = now_();
  const std::vector<RecordEntry> entries = own_.Entries(StateFolder::kJournals);
  std::set<std::string> names;
  for (const RecordEntry& entry : entries)
    names.insert(entry.name);
  for (const RecordEntry& entry : entries) {
    const bool setAside = EndsWithAny(entry.name, {kRefusedSuffix, kRetiredSuffix});
    const bool settledNote = entry.name.ends_with(kSettledSuffix);
    // An image whose journal is gone: a run cut off between the two.
    const bool orphanImage =
        entry.name.ends_with(kImageSuffix) &&
        !names.contains(entry.name.substr(0, entry.name.size() - kImageSuffix.size()) +
                        std::string(kJournalSuffix));
    const auto age = now - entry.modified;
    if (!entry.usable)
      continue;
    if ((setAside && age > retention::kSetAsideJournals) ||
        (settledNote && age > retention::kSettledNotes) ||
        (orphanImage && age > retention::kLeftovers)) {
      own_.Remove(StateFolder::kJournals, entry.name);
    }
  }
}

bool JournalStore::AnyNames(const ReaderIdentity& reader) {
  std::vector<RecordNote> refused;
  for (const FoundJournal& found : Journals(refused)) {
    const ReaderIdentity& named = found.journal.reader;
    if ((HasOwnSerial(reader) && named.serial == reader.serial) ||
        (!PlaceOf(reader).empty() && PlaceOf(named) == PlaceOf(reader))) {
      return true;
    }
  }
  return false;
}

}  // namespace kq
