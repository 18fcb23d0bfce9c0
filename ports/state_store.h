#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq {

// The folders of the tool's state: the journals of updates in progress, and copies of what
// readers held before the tool wrote them.
enum class StateFolder { kJournals, kBackups };

// One record as its folder lists it.
struct RecordEntry {
  std::string name;
  std::chrono::system_clock::time_point modified{};
  uint64_t size = 0;
  // A plain file of the store's owner under a plain name: a record the store reads. Anything
  // else in the folder (a link, a folder, another user's file) is listed so that it can be
  // reported, never read.
  bool usable = true;
};

// A record's lock, held while the object lives (on every path: the process's end releases it).
class RecordLock {
 public:
  virtual ~RecordLock() = default;
};

// A lock taken, or why not: another holds it, or it cannot be made (the sentence says why).
struct RecordLocking {
  std::unique_ptr<RecordLock> lock;
  bool heldElsewhere = false;
  std::string error;
};

// How the creation of a new record went.
struct RecordCreation {
  bool created = false;
  bool nameTaken = false;  // a record of that name exists; nothing was changed
  std::string error;       // why it failed otherwise, a sentence for the user
};

// Records that must outlive the process, in a directory that belongs to the tool and its user
// alone. Record names are plain file names (letters, digits, '-', '_', '.', '@'; not starting
// with '.'); a store refuses any other name. Texts are UTF-8.
//
// A store is this run's own, which it reads and writes, or another's (the records of the user
// who started a run as root), which it only reads: every change to such a store is refused.
class StateStore {
 public:
  virtual ~StateStore() = default;

  // Whether this run may change the store.
  virtual bool Writable() const = 0;

  // Where a record is (or would be) kept, for messages.
  virtual std::string PathOf(StateFolder folder, std::string_view name) const = 0;

  // Replaces the record in one durable step: whenever the process or the computer stops, the
  // record is afterwards either the old one or the new one, whole, and a written record survives
  // a power cut. Empty on success, else why it failed (a sentence for the user).
  virtual std::string Write(StateFolder folder, std::string_view name,
                            std::span<const uint8_t> bytes) = 0;
  // Makes a new record, durably, as Write does, but never in place of one that exists: two runs
  // that pick the same name never overwrite each other's record.
  virtual RecordCreation Create(StateFolder folder, std::string_view name,
                                std::span<const uint8_t> bytes) = 0;
  // The record's bytes; nothing when it is missing or cannot be read.
  virtual std::optional<std::vector<uint8_t>> Read(StateFolder folder,
                                                   std::string_view name) const = 0;
  // The record's bytes in pieces, in order, without holding the whole record in memory; false
  // when it is missing or cannot be read to its end.
  virtual bool ReadInPieces(StateFolder folder, std::string_view name,
                            const std::function<void(std::span<const uint8_t>)>& piece) const = 0;
  // The entries of the folder, in no particular order; records and what else is there.
  virtual std::vector<RecordEntry> Entries(StateFolder folder) const = 0;
  virtual bool Remove(StateFolder folder, std::string_view name) = 0;
  // Gives the record another name in the same folder, never in place of another record (a
  // damaged record is kept aside so).
  virtual bool Rename(StateFolder folder, std::string_view name, std::string_view newName) = 0;
  // Removes what writes that were cut off left behind (their temporary files) once it is older
  // than `age`; a write in progress in another run is younger.
  virtual void RemoveLeftovers(std::chrono::seconds age) = 0;

  // Takes the lock of a record's name in this run's own store, never waiting: none when another
  // run, or another thread of this one, holds it, or the lock cannot be made. The name need not
  // exist as a record yet (a journal is locked before it is written, so that no reader meets it
  // unlocked). The lock outlives no process: one that ends, however it ends, leaves it free.
  virtual RecordLocking Lock(StateFolder folder, std::string_view name) = 0;
  // Whether anyone holds the lock of that name now, this run's own locks included; in any store
  // this run reads.
  virtual bool Locked(StateFolder folder, std::string_view name) const = 0;

  // The names of the folder's records (usable entries only).
  std::vector<std::string> List(StateFolder folder) const;
};

// Whether a name is one a store accepts.
bool IsPlainRecordName(std::string_view name);

// The text a store refuses a change with when it is not this run's own.
std::string NotWritableText(const std::string& path);

}  // namespace kq
