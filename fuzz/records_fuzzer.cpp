// Fuzzes what the tool does with the records it finds in its state folders: a journal of an
// update that was cut off, and the description kept beside each backup. Both are text that
// anything on the computer may have changed, and a journal is written onto a reader.
//
// Input: the text of one record. It is read as a journal and as a backup description; what is
// accepted must come out of its own formatting unchanged, and a journal accepted must carry a
// well-formed id. Then it is planted in a store, as a journal and as a backup's description
// beside a backup, and the stores list what they find: a record they cannot read is set aside
// as refused, never taken.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/memory_state_store.h"
#include "fuzz/support/fuzz_check.h"
#include "recovery/backup_description.h"
#include "recovery/backup_store.h"
#include "recovery/journal_store.h"
#include "recovery/update_journal.h"

namespace {

using namespace kq;

WallTime FixedNow() {
  return WallTime{std::chrono::hours(24 * 365 * 57)};
}

void ReadAsJournal(std::string_view text) {
  const ParsedJournal parsed = ParseJournal(text);
  KQ_FUZZ_CHECK(parsed.journal.has_value() != !parsed.problem.empty());
  if (!parsed.journal)
    return;
  KQ_FUZZ_CHECK(parsed.journal->id.empty() || IsJournalId(parsed.journal->id));
  const ParsedJournal again = ParseJournal(FormatJournal(*parsed.journal));
  KQ_FUZZ_CHECK(again.journal.has_value());
  // A journal of the earlier format comes back in today's, which adds what it lacked.
  if (!parsed.journal->id.empty())
    KQ_FUZZ_CHECK(*again.journal == *parsed.journal);
}

void ReadAsDescription(std::string_view text) {
  const ParsedBackupDescription parsed = ParseBackupDescription(text);
  KQ_FUZZ_CHECK(parsed.description.has_value() != !parsed.problem.empty());
  if (!parsed.description)
    return;
  const ParsedBackupDescription again =
      ParseBackupDescription(FormatBackupDescription(*parsed.description));
  KQ_FUZZ_CHECK(again.description.has_value() && *again.description == *parsed.description);
}

void FindInStores(std::span<const uint8_t> bytes) {
  MemoryStateStore own{"own"};
  MemoryStateStore users{"user", /*writable=*/false};
  own.Plant(StateFolder::kJournals, "20261217T000000Z-0123abcd.journal", bytes);
  users.Plant(StateFolder::kJournals, "20261217T000000Z-89abcdef.journal", bytes);
  JournalStore journals{own, {&users}, FixedNow};
  std::vector<RecordNote> refused;
  const std::vector<FoundJournal> found = journals.Journals(refused);
  KQ_FUZZ_CHECK(found.size() + refused.size() == 2);
  // Only the run's own folder is trusted; the other user's journal needs a person's choice.
  for (const FoundJournal& journal : found)
    KQ_FUZZ_CHECK(journal.trusted == (journal.store == &own));

  const std::vector<uint8_t> backup(64, 0xA5);
  own.Plant(StateFolder::kBackups, "20261217T000000Z-0123abcd.bin", backup);
  own.Plant(StateFolder::kBackups, "20261217T000000Z-0123abcd.meta", bytes);
  const BackupStore backups{own, {}, FixedNow};
  for (const BackupRecord& record : backups.List())
    (void)backups.Check(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadAsJournal(text);
  ReadAsDescription(text);
  FindInStores({data, size});
  return 0;
}
