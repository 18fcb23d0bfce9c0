#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_texts.h"

namespace kq::cli {

// The maker and size of the part in a row of the part table, in the person's language:
// "Winbond, 16 MiB", "Macronix、容量不明"; "unknown" in that language when not even the maker is
// known, also for an index outside the table.
std::string FlashPartWords(uint32_t flashId, Language language);

// One supported flash part as `parts --json` gives it: its row (the flashId that `list` and the
// results report), maker, name, size, how identification picks it, the identification answers
// that select it, page size, and the intervals at which the tool polls the status after the
// commands it waits for.
nlohmann::json PartJson(uint32_t row);

// The parts as the lines of a table under a heading, and a line that says what the poll columns
// are.
std::vector<std::string> PartTable(const nlohmann::json& parts,
                                   Language language = Language::kEnglish);

}  // namespace kq::cli
