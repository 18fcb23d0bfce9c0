#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_texts.h"

namespace kq::cli {

// What the command line asks for.
struct Arguments {
  std::string command;  // list, check, update, dump, restore, backups, image, parts or report
  std::string emulateFile;
  std::string traceFile;
  bool traceData = false;
  std::string stateDirectory;
  bool json = false;
  bool quiet = false;
  bool verbose = false;           // --verbose: what lies behind a failure, on standard error
  std::optional<int32_t> reader;  // --reader N
  std::optional<std::string> serial;
  std::optional<std::string> port;  // --port LOCATION
  std::string journal;              // check, update: --journal ID
  bool yes = false;
  bool all = false;        // update --all
  bool force = false;      // dump, restore, report --force
  bool anonymise = false;  // report --anonymise
  std::string file;        // dump's and report's output, restore's input
};

// The outcome of reading the command line: the arguments to run with, or text to print and the
// exit status to end with (help, the version, or a usage error).
struct ParsedCommandLine {
  std::optional<Arguments> run;
  int exitStatus = 0;
  std::string text;   // help or version text for standard output
  std::string error;  // a usage error, without the program's name (English, for JSON)
  std::string said;   // the usage error in the person's language
  std::string usage;  // the usage line that follows it
  bool json = false;  // --json was given: the usage error is reported as JSON
};

// Global options are accepted before and after the command. Usage errors are said in the
// language given.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words,
                                   Language language = Language::kEnglish);

}  // namespace kq::cli
