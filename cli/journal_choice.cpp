/*
 * Shows journal candidates, records of interrupted updates that may belong to a reader, as an
 * aligned table and as JSON. CandidateLines builds the table with its heading as the first line.
 * JournalNotChosen prints that table and fails with a suggested command. When the console can ask,
 * TerminalChooser reuses the same lines to let the person pick one.
 */
#include "cli/journal_choice.h"

#include "cli/shell_words.h"
#include "cli/text_table.h"

namespace kq::cli {

std::vector<std::string> CandidateLines(const std::vector<JournalCandidate>& candidates,
                                        Language language) {
  // The first row holds the headings; its sixth, empty cell matches the last cell of each
  // candidate row, which marks a journal in another user's folder.
  std::vector<std::vector<std::string>> rows(1);
  for (const TextId heading :
       {TextId::kJournalsHeadJournal, TextId::kListHeadSerial, TextId::kJournalsHeadReader,
        TextId::kJournalsHeadPort, TextId::kJournalsHeadStopped}) {
    rows.front().emplace_back(Words(language, heading));
  }
  rows.front().emplace_back("");
  for (const JournalCandidate& c : candidates) {
    // Serial, model and place pass through Printable before they reach the terminal; the id and
    // the stopped time are shown as they stand.
    rows.push_back({c.id, Printable(c.serial), Printable(c.model), Printable(c.place), c.stopped,
                    c.foreign ? std::string(Words(language, TextId::kAnotherUsersFolder)) : ""});
  }
  return AlignedLines(rows);
}

Outcome JournalNotChosen(ToolRun& run, const Console& console, const ChosenOne& reader) {
  const std::vector<JournalCandidate>& candidates = run.State().journalCandidates;
  Outcome outcome = run.Failure(msg::kJournalNotChosen);
  // A single candidate gets its own sentence; every other count, zero included, uses the counted
  // sentence.
  outcome.what = candidates.size() == 1
                     ? std::string(Words(console.language, TextId::kOneJournalUnproven))
                     : Words(console.language, TextId::kJournalsUnprovenCount,
                             {{"count", std::to_string(candidates.size())}});
  outcome.json["candidates"] = nlohmann::json::array();
  for (const JournalCandidate& c : candidates) {
    outcome.json["candidates"].push_back({{"journal", c.id},
                                          {"serial", c.serial},
                                          {"reader", c.model},
                                          {"usbLocation", c.place},
                                          {"stopped", c.stopped},
                                          {"file", c.path},
                                          {"trusted", !c.foreign}});
  }
  for (const std::string& line : CandidateLines(candidates, console.language))
    Say(console, "  " + line);
  // The advised command names the first candidate's id, or the placeholder ID when the list is
  // empty.
  const std::string example = CommandFor(
      reader, console, {"update", "--journal", candidates.empty() ? "ID" : candidates.front().id});
  return AdviseIn(outcome, console.language, TextId::kFinishChosenJournal, {{"command", example}});
}

std::function<std::optional<std::size_t>(const std::vector<JournalCandidate>&)> TerminalChooser(
    const Console& console) {
  if (!console.choose)
    return {};
  // The lambda holds a reference to the console, so the console must outlive the returned chooser.
  return [&console](const std::vector<JournalCandidate>& candidates) {
    std::vector<std::string> lines = CandidateLines(candidates, console.language);
    // The heading moves into the question, so that only candidate lines are offered and lines[i]
    // matches candidates[i].
    const std::string heading = lines.front();
    lines.erase(lines.begin());
    const std::string question =
        std::string(Words(console.language, TextId::kChooseJournal)) + "\n     " + heading;
    // The terminal asks "which one" under the lines.
    return console.choose(question, lines);
  };
}

}  // namespace kq::cli
