#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ports/state_store.h"
#include "recovery/record_note.h"
#include "recovery/update_journal.h"
#include "recovery/utc_time.h"

namespace kq {

// A journal found in one of the stores.
struct FoundJournal {
  UpdateJournal journal;
  StateStore* store = nullptr;
  std::string name;
  std::string path;
  // Kept in this run's own store. A journal of another user's folder (a run as root reads the
  // folder of the user who started it) is not: anyone who can write there may have put it there,
  // so it is never applied without a person's choice.
  bool trusted = false;
};

// A journal written, or why it could not be. A journal this run writes is locked for as long as
// its writer holds `lock`: no other run (nor another reader of this one) takes it for a
// candidate meanwhile.
struct JournalWrite {
  std::optional<FoundJournal> journal;
  std::string error;
  std::unique_ptr<RecordLock> lock;
  bool inUse = false;  // another run holds the journal: it is finishing it
};

// The journals of updates in progress, over the tool's state stores: this run's own, where new
// journals go, and those it only reads. Every journal has a file of its own, named by its time
// and id, created exclusively: no run ever overwrites or removes another's journal but the one it
// finishes. Safe to use from several threads (readers updated side by side).
class JournalStore {
 public:
  using Now = std::function<WallTime()>;

  JournalStore(StateStore& own, std::vector<StateStore*> alsoSearched, Now now);

  // Every readable journal of every store, but those of other users' folders that this run has
  // settled. A journal that cannot be read whole (damaged or foreign) is refused with a note
  // naming it, and set aside in this run's own store so that no later search meets it again.
  std::vector<FoundJournal> Journals(std::vector<RecordNote>& refused);

  // Writes a new journal, durably, with a new id and the time, locked. `image`, when given, is
  // the image the write puts down (a restore's, which nothing else could bring back): it is
  // kept beside the journal, durably, before the journal itself.
  JournalWrite Start(UpdateJournal journal, std::span<const uint8_t> image = {});
  // Records how far the write got, in place.
  JournalWrite Advance(const FoundJournal& found, JournalStage stage);
  // Takes over the journal of an interrupted update to finish it, with where its reader is
  // plugged in now and what it answered (the write starts again: its stage goes back), locked.
  // A journal of this run's own store is written again in place; one of another user's folder
  // is copied into this run's own store (and settled there), never written where it was found.
  // A journal another run holds is left alone (`inUse`).
  JournalWrite Resume(const FoundJournal& found, const ReaderIdentity& seenNow,
                      const ReaderHardware& hardware);
  // The image kept beside a journal, when it is there whole (its length and SHA-256 those the
  // journal names).
  std::optional<std::vector<uint8_t>> KeptImage(const FoundJournal& found) const;
  // Whether a running write holds the journal: a journal in use is nobody else's to apply,
  // finish or retire.
  bool InUse(const FoundJournal& found) const;

  // The journal's job is done: it goes, with the image kept beside it.
  bool Finish(const FoundJournal& found);
  // The journal's reader was seen whole: the journal is set aside for a while (kept for a person
  // to look at), so that no blank reader is ever finished with it.
  void Retire(const FoundJournal& found);

  // Removes what has been set aside longer than it is kept, and leftovers of cut-off writes.
  void CleanUp();
  // Whether a journal names this reader by its place or by its own serial number (a reader that
  // another program is updating).
  bool AnyNames(const ReaderIdentity& reader);

  std::string Folder() const;

 private:
  std::vector<FoundJournal> ReadStore(StateStore& store, bool trusted,
                                      std::vector<RecordNote>& refused);
  // Refuses an entry that cannot be read whole, with a note, and sets it aside where it may.
  void Refuse(StateStore& store, const std::string& name, const std::string& problem,
              std::vector<RecordNote>& refused);
  bool Settled(const std::string& id) const;
  void Settle(const std::string& id);
  void SetAside(StateStore& store, const std::string& name, std::string_view suffix);

  StateStore& own_;
  std::vector<StateStore*> searched_;
  Now now_;
  std::recursive_mutex lock_;
};

}  // namespace kq
