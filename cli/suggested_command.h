#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedures/reader_choice.h"

namespace kq::cli {

// The options the user gave that a command the tool suggests must carry again: the hardware it
// works on and where its records are.
struct GivenOptions {
  std::string emulateFile;
  std::string stateDirectory;
};

// What a suggested command needs to reach a reader again.
struct ReaderReach {
  ReaderChoice given;  // how the user named it
  int32_t index = 0;
  std::string serial;  // the serial number it presented
  std::string place;   // its USB location
  int32_t readersFound = 1;
};

// The words that name the reader: as the user named it where that still reaches it; by its own
// serial number, its port or its index otherwise. After a cut-off write (`serialGone`) the reader
// presents the controller's built-in identity, so its serial number reaches it no more.
std::vector<std::string> ReaderWords(const ReaderReach& reach, bool serialGone);

// The whole command, quoted for this platform's shell: the program, the given options, the
// reader's words and the command's.
std::string SuggestedCommand(const GivenOptions& given, const std::vector<std::string>& readerWords,
                             const std::vector<std::string>& command);

}  // namespace kq::cli
