#pragma once

#include <string>

#include "emulator/bug_report.h"
#include "emulator/emulator_setup.h"

namespace kq {

struct ReaderFromReportResult {
  EmulatedReaderSetup setup;
  // One line naming the key of the report at fault ("trace[812].cdb: ..."); empty on success.
  std::string error;
  bool ok() const { return error.empty(); }
};

// The emulated reader a bug report describes, so that a check on it sends the commands the
// recorded check sent and ends as it ended:
// - the chip type and identify answer the controller gave;
// - for an SPI flash, the part the tool identified, answering each identification opcode as
//   the recorded flash did (not at all where it never answered);
// - the storage as the reads saw it, the latest read of an address counting; what no read
//   covered is erased;
// - the serial number the reader presented;
// - where a command of the recorded check failed, a fault at that very command: the same
//   command block, at the same repetition, with the same effect (refused, or no answer).
// Status polls are counted among themselves: a poll that failed in the recording fails at the
// same poll of the replay, whose polls may fall differently when the flash is busy for another
// span of time.
ReaderFromReportResult ReaderFromReport(const BugReport& report);

// The same for a parsed report (--emulate REPORT.json), and for the report in a file
// (readers[].from: errors begin with the file's path).
ReaderFromReportResult ReaderFromReportJson(const nlohmann::json& root);
ReaderFromReportResult ReaderFromReportFile(const std::string& path);

}  // namespace kq
