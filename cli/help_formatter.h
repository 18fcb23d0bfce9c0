#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kq::cli {

// CLI11's help laid out in terminal columns rather than bytes: the names' column padded by the
// columns the names take (a Japanese "必須" takes four, in six bytes), and the descriptions and
// the footer wrapped to fit 80 columns, between words or between wide characters.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool isPositional) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_footer(const CLI::App* app) const override;
};

}  // namespace kq::cli
