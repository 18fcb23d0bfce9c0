/*
 * Lists every row of the flash part table, as JSON and as a text table built from that same JSON,
 * without reaching any reader.
 */
#include "cli/parts_command.h"

#include "cli/part_description.h"
#include "device/flash_part.h"

namespace kq::cli {

Outcome RunParts(const Console& console) {
  Outcome outcome{kExitSuccess, {{"parts", nlohmann::json::array()}}};
  for (uint32_t row = 0; row < kFlashPartCount; ++row)
    outcome.json["parts"].push_back(PartJson(row));
  for (const std::string& line : PartTable(outcome.json["parts"], console.language))
    Say(console, line);
  return outcome;
}

}  // namespace kq::cli
