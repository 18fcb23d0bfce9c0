#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kq::cli {

// One supported flash part as `parts --json` gives it: its row (the flashId that `list` and the
// results report), maker, name, size, how identification picks it, the identification answers
// that select it, page size, and the intervals at which the tool polls the status after the
// commands it waits for.
nlohmann::json PartJson(uint32_t row);

// The parts as the lines of a table under a heading, and a line that says what the poll columns
// are.
std::vector<std::string> PartTable(const nlohmann::json& parts);

}  // namespace kq::cli
