#include "procedures/record_note_text.h"

#include "texts/words.h"

namespace kq {

MessageId NoteMessage(RecordNoteKind kind) {
  switch (kind) {
    case RecordNoteKind::kJournalRefused:
      return msg::kJournalRefusedNote;
    case RecordNoteKind::kJournalSetAside:
      return msg::kJournalSetAsideNote;
    case RecordNoteKind::kChosenJournalMisfits:
      return msg::kChosenJournalMisfitsNote;
    case RecordNoteKind::kNoJournalPlace:
      return msg::kNoJournalPlaceNote;
    case RecordNoteKind::kBackupNotKept:
      return msg::kBackupNotKeptNote;
    case RecordNoteKind::kJournalNotWritten:
      return msg::kJournalNotWrittenNote;
    case RecordNoteKind::kProgressNotRecorded:
      return msg::kProgressNotRecordedNote;
    case RecordNoteKind::kEraseChangedNothing:
      return msg::kEraseChangedNothingNote;
    case RecordNoteKind::kChecksumMismatch:
      return msg::kChecksumMismatchNote;
    case RecordNoteKind::kLayoutBeyondPart:
      break;
  }
  return msg::kLayoutBeyondPartNote;
}

bool KeptTheUpdateFromWriting(const RecordNote& note) {
  return note.kind == RecordNoteKind::kNoJournalPlace ||
         note.kind == RecordNoteKind::kBackupNotKept ||
         note.kind == RecordNoteKind::kJournalNotWritten;
}

std::string NoteText(const RecordNote& note, std::string_view message) {
  return Fill(message, {{"journal", note.journal}, {"problem", note.problem}, {"name", note.name}});
}

}  // namespace kq
