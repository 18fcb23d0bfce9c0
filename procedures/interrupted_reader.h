#pragma once

#include <span>

#include "ports/message_id.h"
#include "procedures/procedure_frame.h"

namespace kq {

// A reader whose configuration block lacks the signature: a blank or foreign chip, or a reader
// whose update (or restore) was cut off. Finds out which from what the reader itself holds and
// answers, never from the port alone:
// - a journal fits the reader (see recovery/journal_evidence.h) and names its port, and this
//   run wrote it: the reader is that journal's, and the update that finishes it is offered;
// - journals fit but do not prove it (another port, several of them, or one in a folder this run
//   does not trust): the person chooses (the context's journal id, or the host's question); none
//   chosen ends in kJournalNotChosen, the candidates kept in the tool state;
// - no journal fits but the storage holds the reader's own configuration block, unsigned and
//   whole: the update that finishes it with that block is offered;
// - else the chip is new (527, after its message box).
// `block` is the first block the check read. Returns 0 when an update is offered.
MessageId CheckUnsignedReader(ProcedureFrame& frame, std::span<const uint8_t> block);

}  // namespace kq
