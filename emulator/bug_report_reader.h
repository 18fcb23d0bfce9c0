#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "emulator/bug_report.h"

namespace kq {

// Walks a parsed bug report into `report`, checking every key and value; returns the first
// problem as one line that names its key's path ("trace[12].cdb: ..."), or empty. Unknown keys
// are problems too, so that a misspelt one is not silently ignored.
std::string ReadBugReport(const nlohmann::json& root, BugReport& report);

// Text from a file as one line of valid UTF-8 (control characters, and with asciiOnly every byte
// above 0x7F, become '?'), for error messages.
std::string PrintableText(std::string_view text, bool asciiOnly);

}  // namespace kq
