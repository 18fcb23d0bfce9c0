#pragma once

#include <string>
#include <string_view>

#include "ports/message_id.h"
#include "recovery/record_note.h"

namespace kq {

// The message that says a note about the tool's records.
MessageId NoteMessage(RecordNoteKind kind);

// Whether the note is why an update wrote nothing: its backup or journal could not be kept.
bool KeptTheUpdateFromWriting(const RecordNote& note);

// The note said in that message's text (its {journal}, {problem} and {name} filled in).
std::string NoteText(const RecordNote& note, std::string_view message);

}  // namespace kq
