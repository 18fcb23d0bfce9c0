#pragma once

#include <string>
#include <string_view>

#include "emulator/bug_report.h"

namespace kq::cli {

// Replaces the reader's serial number in a bug report by a placeholder of the same length,
// wherever it stands: the reader's description and the check's result (file names among them),
// and the data the reader sent, as ASCII and as UTF-16 text (the configuration block carries it
// as a USB string descriptor). The checksum of the configuration block in the trailer follows
// the change, so that the report replays as the reader was. Returns the placeholder; empty for
// a reader without a serial number.
std::string AnonymiseReport(BugReport& report);

// Where a serial number's bytes still show in the text of a report, in words ("as text", "as
// UTF-16 text", "in the hex digits of the data"), or empty when nowhere.
std::string WhereSerialShows(std::string_view text, std::string_view serial);

}  // namespace kq::cli
