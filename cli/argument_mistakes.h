#pragma once

#include <string>
#include <vector>

#include "cli/cli_texts.h"

namespace kq::cli {

// A command line the tool cannot run, told in the tool's own words.
struct Mistake {
  std::string english;        // for the JSON object (programs read it in English)
  std::string said;           // for the person, in their language: the option or word at fault and
                              // what is expected instead
  std::string usage;          // the usage line of the command meant (or of the tool)
  bool valueMissing = false;  // an option without its value (another option follows it)
};

// Finds the first mistake in the words, reading them as the tool does: an unknown command
// (with the command probably meant), an unknown option (likewise), an option without its value or
// with a value it cannot take, a word the command does not take, a missing FILE. Empty `said`
// when none of these is found.
Mistake FindMistake(const std::vector<std::string>& words, Language language);

// The usage line of the command (or of the tool, for an empty or unknown command), with where
// to read more.
std::string UsageLine(const std::string& command, Language language);

}  // namespace kq::cli
