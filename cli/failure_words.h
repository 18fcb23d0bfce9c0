#pragma once

#include <string>

#include "ports/message_id.h"

namespace kq::cli {

// A failure as the command-line tool tells it: what happened, and what the user can do next.
struct FailureWords {
  std::string what;
  std::string next;
};

// The words for a procedure's failure value; empty for a value that is no failure.
FailureWords WordsForFailure(MessageId id);

// What to do after an update or restore that stopped once the reader's storage had begun to
// change: the journal lets a later run finish it.
inline constexpr const char* kFinishWithJournal =
    "keep the reader plugged in and run `kq4806-fwtool update` again: the journal of this "
    "update lets any later run finish it";

}  // namespace kq::cli
