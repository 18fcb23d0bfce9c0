#pragma once

#include <string>

namespace kq {

// What a note about the tool's records says.
enum class RecordNoteKind {
  kJournalRefused,        // a journal that cannot be read whole: {journal}, {problem}
  kJournalSetAside,       // ...and set aside: {journal}, {problem}, {name}
  kChosenJournalMisfits,  // the journal a person chose cannot be the reader's: {journal}, {problem}
  kNoJournalPlace,        // the update has nowhere to keep its journal
  kBackupNotKept,         // {problem}
  kJournalNotWritten,     // {problem}
  kProgressNotRecorded,   // the journal cannot say how far the write got: {problem}
  kEraseChangedNothing,   // the erase failed, the reader is as it was, its journal gone
  kChecksumMismatch,      // the signed block is not the one its trailer's checksum names
  kLayoutBeyondPart,      // the signed block declares more code than the flash holds: {problem}
};

// A fact about the tool's records that a person should hear: kept as what it is, not as a
// sentence, so that each host says it in the person's language. The problem is told in the
// records' own words (a parser's or the file system's).
struct RecordNote {
  RecordNoteKind kind = RecordNoteKind::kJournalRefused;
  std::string journal{};  // the journal's file, or its ID
  std::string problem{};
  std::string name{};  // what a refused journal was set aside as
};

}  // namespace kq
