// Fuzzes the bug report that `--emulate REPORT.json` and an emulator file's `readers[].from`
// read. The text is parsed; a report that passes writes back to a text that reads as the same
// report, and anonymised it still reads and makes the same emulated reader. The reader a report
// makes (or the key at fault) is built into an emulated computer, and the tool checks it as it
// would check the recorded reader. Reports that read more than kMaxStorageBytes are parsed but
// not built, to keep each run short.
//
// Input: the report's JSON text. The seeds are reports the tool wrote of emulated readers with a
// one-page image (`kq4806-fwtool --emulate FILE report SEED`): a flash, sector storage, a flash
// of no row, one answering only the legacy identification, FW2 unreadable, a blank flash, a
// reader without storage, an anonymised report and one with an unanswered command.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/silent_host.h"
#include "cli/report_anonymiser.h"
#include "emulator/bug_report.h"
#include "emulator/emulated_system.h"
#include "emulator/reader_from_report.h"
#include "fuzz/support/fuzz_check.h"
#include "image/load_program_image.h"
#include "procedures/procedures.h"

namespace {

using namespace kq;

constexpr uint32_t kMaxStorageBytes = 2 * 1024 * 1024;

// Letters neither in a hex digit, nor in a placeholder, nor in the report's own lower-case keys:
// a serial number of four or more of them can only show where the reader put it.
bool StandsOut(std::string_view serial) {
  return serial.size() >= 4 && serial.find_first_not_of("GHJKLPQRTUVW") == std::string::npos;
}

void CheckAnonymised(const BugReport& report) {
  BugReport anonymised = report;
  cli::AnonymiseReport(anonymised);
  const std::string text = BugReportText(anonymised);
  const BugReportResult reread = ParseBugReport(text);
  KQ_FUZZ_CHECK(reread.ok());
  KQ_FUZZ_CHECK(reread.report.commands.size() == report.commands.size());
  for (std::size_t i = 0; i < report.commands.size(); ++i) {
    KQ_FUZZ_CHECK(reread.report.commands[i].cdb == report.commands[i].cdb);
    KQ_FUZZ_CHECK(reread.report.commands[i].data.size() == report.commands[i].data.size());
  }
  KQ_FUZZ_CHECK(ReaderFromReport(reread.report).ok() == ReaderFromReport(report).ok());
  const auto serial = report.reader.find("serial");
  if (serial != report.reader.end() && serial->is_string() &&
      StandsOut(serial->get_ref<const std::string&>())) {
    KQ_FUZZ_CHECK(cli::WhereSerialShows(text, serial->get_ref<const std::string&>()).empty());
  }
}

// The reader with storage just large enough for what the report read: the check reads no more,
// and each run stays short.
EmulatedReaderSetup WithSmallStorage(EmulatedReaderSetup reader) {
  const std::size_t needed = reader.recordedStorage ? reader.recordedStorage->size() : 0;
  if (reader.chipType == 2) {
    reader.sizeBytes =
        static_cast<uint32_t>(std::max<std::size_t>(512, (needed + 511) / 512 * 512));
  } else if (reader.chipType == 1) {
    uint32_t size = kMinEmulatedFlashBytes;
    while (size < needed)
      size <<= 1;
    reader.sizeBytes = size;
  }
  return reader;
}

void CheckTheReader(const EmulatedReaderSetup& reader) {
  EmulatorSetup setup;
  setup.naming = DeviceNaming::kLinux;
  setup.readers.push_back(WithSmallStorage(reader));
  EmulatedSystemResult built = EmulatedSystem::Create(setup);
  KQ_FUZZ_CHECK((built.system != nullptr) == built.error.empty());
  if (!built.system)
    return;
  SilentHost host;
  ToolState state;
  InitFirmwareImage(state.deviceImage);
  InitFirmwareImage(state.programImage);
  ProcedureContext context{state, host, built.system->ports(), &built.system->records()};
  CheckDeviceProc(context);
  KQ_FUZZ_CHECK(state.busy.load() == 0);
  KQ_FUZZ_CHECK(state.devices.Empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const BugReportResult parsed = ParseBugReport(text);
  if (!parsed.ok()) {
    KQ_FUZZ_CHECK(parsed.error.find('\n') == std::string::npos);
    return 0;
  }
  const std::string written = BugReportText(parsed.report);
  const BugReportResult reread = ParseBugReport(written);
  KQ_FUZZ_CHECK(reread.ok());
  KQ_FUZZ_CHECK(BugReportText(reread.report) == written);
  CheckAnonymised(parsed.report);

  const ReaderFromReportResult reader = ReaderFromReport(parsed.report);
  if (!reader.ok()) {
    KQ_FUZZ_CHECK(reader.error.find('\n') == std::string::npos);
    return 0;
  }
  if (!reader.setup.recordedStorage || reader.setup.recordedStorage->size() <= kMaxStorageBytes)
    CheckTheReader(reader.setup);
  return 0;
}
