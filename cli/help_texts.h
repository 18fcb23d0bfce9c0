#pragma once

#include <string_view>

#include "cli/cli_texts.h"

namespace kq::cli {

// The words of --help in the person's language. Option, command and value names (FILE, N...)
// stay as they are typed.
enum class HelpText {
  // The program, and the words around the lists.
  kAbout,
  kFooter,
  kUsageLabel,
  kOptionsBadge,  // [OPTIONS] in the usage line
  kCommandBadge,  // SUBCOMMAND in the usage line
  kOptionsHeading,
  kCommandsHeading,
  kPositionalsHeading,
  kRequired,
  // The options every command takes.
  kHelp,
  kVersion,
  kEmulate,
  kTrace,
  kTraceData,
  kJson,
  kQuiet,
  kVerbose,
  kStateDir,
  kReader,
  kSerial,
  kPort,
  kJournal,
  // The commands, and their own options.
  kList,
  kCheck,
  kUpdate,
  kYes,
  kAll,
  kDump,
  kFileToWrite,
  kOverwrite,
  kRestore,
  kImageToWrite,
  kRestoreForce,
  kBackups,
  kImage,
  kParts,
  kReport,
  kAnonymise,
};

std::string_view Help(Language language, HelpText text);

}  // namespace kq::cli
