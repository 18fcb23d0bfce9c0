#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_texts.h"

namespace kq::cli {

// Questions to the person at the terminal, on standard error, answered on standard input.

// A question as the lines that show it in a terminal of `columns` columns (0: unknown): each of
// its own lines broken between words (between characters in Japanese and Chinese), an indented
// line's continuation indented alike; the last line leaves room for `answers` (e.g. "[y/N]")
// when it can, or they go on a line of their own.
std::vector<std::string> QuestionLines(const std::string& question, const std::string& answers,
                                       int columns);

// A yes/no question; true only for an explicit yes.
bool AskOnTerminal(const std::string& question);
// Lists the numbered lines under the question and reads a number; nothing for an empty answer
// or one out of range.
std::optional<std::size_t> ChooseOnTerminal(const std::string& question,
                                            const std::vector<std::string>& lines,
                                            Language language);

}  // namespace kq::cli
