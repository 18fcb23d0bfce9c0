#include "bench/parallel/side_by_side_run.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "app/silent_host.h"
#include "bench/starting_point.h"
#include "emulator/emulated_system.h"
#include "platform/common/steady_clock.h"
#include "procedures/procedures.h"

namespace kq::bench {
namespace {

// One reader's thread: its own program state and window, the computer's ports and records, the
// reader chosen by its serial number (positions in the list may shift while another reader
// restarts at the end of its update).
struct ReaderWork {
  ToolState state;
  SilentHost host;
  std::string serial;
  std::string error;
  int retries = 0;
};

// A procedure, tried again for as long as it finds its reader in use: discovery in another
// thread holds each reader's use lock while it identifies the reader (and while it waits for its
// turn with the discovery mutex), and a check or update that looks for its reader then stops at
// once.
template <typename Procedure>
ProcedureResult UntilNotInUse(ReaderWork& work, Procedure procedure) {
  constexpr int kAttempts = 1000;
  ProcedureResult result = procedure();
  for (int attempt = 1; attempt < kAttempts && result == msg::kReaderInUse; ++attempt) {
    ++work.retries;
    result = procedure();
  }
  return result;
}

std::string CheckReportUpdate(EmulatedSystem& system, ReaderWork& work) {
  ProcedureContext context{work.state, work.host, system.ports(), &system.records(),
                           ReaderChoice::Serial(work.serial)};
  if (const ProcedureResult check = UntilNotInUse(work, [&] { return CheckDeviceProc(context); });
      check != 0) {
    return "the check failed with " + std::to_string(check);
  }
  if (const MessageId report = ReportVersion(context); report != msg::kOldFirmware)
    return "the report showed " + std::to_string(report) + " instead of offering the update";
  if (const ProcedureResult update =
          UntilNotInUse(work, [&] { return UpdateFirmwareProc(context); });
      update != 0) {
    return "the update failed with " + std::to_string(update);
  }
  return {};
}

std::vector<std::unique_ptr<ReaderWork>> PrepareWork(std::size_t readers, std::string& error) {
  std::vector<std::unique_ptr<ReaderWork>> work;
  for (std::size_t index = 0; index < readers; ++index) {
    auto reader = std::make_unique<ReaderWork>();
    reader->serial = ReaderSerial(index);
    if (!PrepareToolState(reader->state, reader->host))
      error = "the carried image does not load";
    work.push_back(std::move(reader));
  }
  return work;
}

void RunThreads(EmulatedSystem& system, std::vector<std::unique_ptr<ReaderWork>>& work) {
  std::vector<std::thread> threads;
  for (auto& reader : work)
    threads.emplace_back(
        [&system, &reader] { reader->error = CheckReportUpdate(system, *reader); });
  for (std::thread& thread : threads)
    thread.join();
}

}  // namespace

SideBySideRun RunSideBySide(const PartClass& partClass, std::size_t readers) {
  SideBySideRun run;
  SteadyClock realClock;
  EmulatedSystemResult created =
      EmulatedSystem::CreateAtDeviceSpeed(ReadersWithOldFirmware(partClass, readers), realClock);
  if (!created.system) {
    run.error = "the emulator refused the readers: " + created.error;
    return run;
  }
  EmulatedSystem& system = *created.system;
  std::vector<std::unique_ptr<ReaderWork>> work = PrepareWork(readers, run.error);
  if (!run.ok())
    return run;

  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  RunThreads(system, work);
  run.cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  run.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
          .count();

  for (std::size_t index = 0; index < readers; ++index) {
    if (!work[index]->error.empty() && run.ok())
      run.error = "reader " + std::to_string(index) + ": " + work[index]->error;
    run.slowestReaderMs = std::max(run.slowestReaderMs, system.reader(index).Clock().NowMs());
    run.retries += work[index]->retries;
  }
  return run;
}

}  // namespace kq::bench
