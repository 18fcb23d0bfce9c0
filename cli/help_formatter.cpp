#include "cli/help_formatter.h"

#include "cli/display_width.h"

namespace kq::cli {
namespace {

constexpr int kHelpColumns = 80;

// "  NAME   DESCRIPTION": the description starts at `column`, on a line of its own when the
// name reaches that far, and its further lines start there too.
std::string Entry(const std::string& name, const std::string& description, int column) {
  std::string entry = "  " + name;
  if (description.empty())
    return entry + "\n";
  const int nameColumns = DisplayWidth(entry);
  const std::string indent(static_cast<std::size_t>(column), ' ');
  if (nameColumns >= column)
    entry += "\n" + indent;
  else
    entry += std::string(static_cast<std::size_t>(column - nameColumns), ' ');
  bool first = true;
  for (const std::string& line : WrappedLines(description, kHelpColumns - column)) {
    entry += (first ? "" : "\n" + indent) + line;
    first = false;
  }
  return entry + "\n";
}

}  // namespace

std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
  return Entry(make_option_name(option, isPositional) + make_option_opts(option),
               make_option_desc(option), static_cast<int>(get_column_width()));
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
  return Entry(command->get_display_name(true), command->get_description(),
               static_cast<int>(get_column_width()));
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  std::string footer;
  const std::string paragraphs = app->get_footer();
  std::string_view text = paragraphs;
  while (!text.empty()) {  // each line of the footer a paragraph
    const std::size_t end = std::min(text.find('\n'), text.size());
    for (const std::string& line : WrappedLines(text.substr(0, end), kHelpColumns))
      footer += line + "\n";
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return footer;
}

}  // namespace kq::cli
