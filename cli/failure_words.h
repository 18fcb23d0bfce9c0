#pragma once

#include <string>

#include "cli/cli_texts.h"
#include "ports/message_id.h"

namespace kq::cli {

// A failure as the command-line tool tells it: what happened, and what the user can do next, in
// the person's language; `nextInEnglish` is the advice as the JSON output gives it.
struct FailureWords {
  std::string what;
  std::string next;
  std::string nextInEnglish;
};

// The words for a procedure's failure value; empty for a value that is no failure.
FailureWords WordsForFailure(MessageId id, Language language = Language::kEnglish);

// True for a failure of an update or restore that stopped once the reader's storage had begun to
// change: the journal lets a later run finish it.
bool JournalFinishes(MessageId id);

}  // namespace kq::cli
