#include "procedures/journal_candidate.h"

#include "image/config_identity.h"
#include "ports/device_text.h"
#include "procedures/procedure_host.h"
#include "texts/words.h"

namespace kq {
namespace {

inline constexpr std::string_view kQuestionCaption = "TVR-KD27QX FW Update Tool";

std::string Descriptor(const ConfigBlock& config, std::size_t index) {
  return Utf16ToUtf8(StringDescriptorOf(config, index).value_or(std::u16string()));
}

}  // namespace

JournalCandidate CandidateOf(const FoundJournal& found) {
  const UpdateJournal& journal = found.journal;
  JournalCandidate candidate;
  candidate.id = journal.id;
  candidate.serial = Descriptor(journal.config, 3);
  const std::string manufacturer = Descriptor(journal.config, kManufacturerDescriptor);
  const std::string product = Descriptor(journal.config, kProductDescriptor);
  candidate.model = manufacturer.empty() || product.empty() ? manufacturer + product
                                                            : manufacturer + " " + product;
  candidate.place = PlaceOf(journal.reader);
  candidate.stopped = journal.created;
  candidate.path = found.path;
  candidate.foreign = !found.trusted;
  return candidate;
}

std::optional<std::size_t> AskAboutEachCandidate(ProcedureHost& host,
                                                 const std::vector<JournalCandidate>& candidates) {
  const std::optional<std::string> question = host.LoadString(msg::kJournalQuestion);
  if (!question)
    return std::nullopt;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const JournalCandidate& c = candidates[i];
    const std::string text =
        Fill(*question,
             {{"serial", c.serial}, {"model", c.model}, {"place", c.place}, {"time", c.stopped}});
    if (host.AskYesNo(text, kQuestionCaption))
      return i;
  }
  return std::nullopt;
}

}  // namespace kq
