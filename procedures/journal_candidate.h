#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "recovery/journal_store.h"

namespace kq {

// A journal of an interrupted update that may be a blank reader's, as a person is shown it to
// choose: whose it is (the serial number and model its configuration block gives), where that
// reader was plugged in and when its update stopped.
struct JournalCandidate {
  std::string id;
  std::string serial;
  std::string model;  // manufacturer and product, as the descriptors give them
  std::string place;
  std::string stopped;  // UTC, ISO 8601
  std::string path;
  // Kept in another user's folder, which this run does not trust.
  bool foreign = false;
};

JournalCandidate CandidateOf(const FoundJournal& found);

class ProcedureHost;

// Asks about each candidate in turn whether it is this reader's (a message box with Yes and No,
// in the host's language): the first one the person confirms, or nothing.
std::optional<std::size_t> AskAboutEachCandidate(ProcedureHost& host,
                                                 const std::vector<JournalCandidate>& candidates);

}  // namespace kq
