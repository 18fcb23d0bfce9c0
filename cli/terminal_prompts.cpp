#include "cli/terminal_prompts.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/display_width.h"
#include "platform/common/terminal.h"

namespace kq::cli {
namespace {

// Prints the question, the answers at the end of its last line, and reads one line.
std::optional<std::string> Ask(const std::string& question, const std::string& answers) {
  const std::vector<std::string> lines = QuestionLines(question, answers, TerminalColumns(stderr));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    std::fprintf(stderr, "%s\n", lines[i].c_str());
  std::fprintf(stderr, "%s ", lines.back().c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer))
    return std::nullopt;
  return answer;
}

}  // namespace

std::vector<std::string> QuestionLines(const std::string& question, const std::string& answers,
                                       int columns) {
  // A line that fills the last column wraps on some terminals: one column stays free.
  const int room = columns > 0 ? columns - 1 : 0;
  std::vector<std::string> lines;
  std::istringstream parts(question);
  for (std::string part; std::getline(parts, part);) {
    const std::size_t indent = std::min(part.find_first_not_of(' '), part.size());
    const int width = room > 0 ? std::max(room - static_cast<int>(indent), 1) : 0;
    for (const std::string& line : WrappedLines(std::string_view(part).substr(indent), width))
      lines.push_back(part.substr(0, indent) + line);
  }
  if (lines.empty())
    lines.emplace_back();
  if (answers.empty())
    return lines;
  if (room > 0 && !lines.back().empty() &&
      DisplayWidth(lines.back()) + 1 + DisplayWidth(answers) > room) {
    lines.push_back(answers);
  } else {
    lines.back() += (lines.back().empty() ? "" : " ") + answers;
  }
  return lines;
}

bool AskOnTerminal(const std::string& question) {
  const std::optional<std::string> answer = Ask(question, "[y/N]");
  return answer == "y" || answer == "Y" || answer == "yes";
}

std::optional<std::size_t> ChooseOnTerminal(const std::string& question,
                                            const std::vector<std::string>& lines,
                                            Language language) {
  std::string text = question;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += "\n  " + std::to_string(i + 1) + ") " + lines[i];
  text +=
      "\n" + Fill(Words(language, TextId::kWhichOne), {{"count", std::to_string(lines.size())}});
  const std::optional<std::string> answer = Ask(text, "");
  if (!answer)
    return std::nullopt;
  std::size_t picked = 0;
  const char* const end = answer->data() + answer->size();
  const auto [stop, error] = std::from_chars(answer->data(), end, picked);
  if (error != std::errc() || stop != end || picked < 1 || picked > lines.size())
    return std::nullopt;
  return picked - 1;
}

}  // namespace kq::cli
