#include "bench/check_update_run.h"

#include <chrono>
#include <ctime>

#include "app/silent_host.h"
#include "bench/real_pause_clock.h"
#include "bench/sleep_counting_clock.h"
#include "bench/starting_point.h"
#include "emulator/emulated_system.h"
#include "emulator/paced_transport.h"
#include "emulator/spi_flash.h"
#include "image/write_image.h"
#include "platform/common/steady_clock.h"
#include "procedures/procedures.h"

namespace kq::bench {
namespace {

struct TimedResult {
  ProcedureResult result = 0;
  double virtualMs = 0;
  double cpuMs = 0;
  double wallMs = 0;
};

// Runs one procedure and measures it in virtual time, in process CPU time and in real time.
template <typename Procedure>
TimedResult Timed(const VirtualClock& clock, Procedure procedure) {
  const double startMs = clock.NowMs();
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  TimedResult timed;
  timed.result = procedure();
  timed.cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  timed.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
          .count();
  timed.virtualMs = clock.NowMs() - startMs;
  return timed;
}

// Bytes the check read: configuration block, the sections the reader declared, trailer.
uint64_t CheckedBytes(const FirmwareImage& deviceImage) {
  return 2 * kBlockSize + static_cast<uint64_t>(deviceImage.fw1Length) +
         static_cast<uint64_t>(deviceImage.fw2Length);
}

void FillFloor(CheckUpdateRun& run, EmulatedSystem& system, uint64_t checkBytes) {
  const SpiFlash* flash = system.reader(0).Flash();
  if (flash == nullptr) {
    run.floor = SectorStorageFloor(checkBytes, run.writeBytes);
    return;
  }
  run.pageSize = flash->Part().pageSize;
  run.pages = PagesToProgram(run.writeBytes, run.pageSize);
  run.floor = FlashFloor(flash->Timing(), run.pageSize, checkBytes, run.writeBytes);
}

// Check, report and update through the emulator's own ports, with the tool's sleeps counted on
// their way to the virtual clock; when paced, through real sleeps and a transport that lets each
// command take its time.
void CheckReportUpdate(CheckUpdateRun& run, EmulatedSystem& system, ToolState& state,
                       ProcedureHost& host, const RunOptions& options) {
  const DiscoveryPorts emulated = system.ports();
  SteadyClock realClock;
  RealPauseClock realPauses(system.clock(), realClock);
  SleepCountingClock pacerClock(realClock);
  PacedTransport paced(emulated.channel.transport, system.clock(), pacerClock);
  SleepCountingClock toolClock(options.paced ? realPauses : emulated.channel.clock, options.tickUs);
  ScsiTransport& transport = options.paced ? paced : emulated.channel.transport;
  ProcedureContext context{
      state, host,
      DiscoveryPorts{emulated.tree, emulated.mutexes, CommandChannel{transport, toolClock}},
      &system.records()};

  const TimedResult check = Timed(system.clock(), [&] { return CheckDeviceProc(context); });
  run.checkVirtualMs = check.virtualMs;
  run.checkCpuMs = check.cpuMs;
  if (check.result != 0) {
    run.error = "check failed with " + std::to_string(check.result);
    return;
  }
  const uint64_t checkBytes = CheckedBytes(state.deviceImage);
  const MessageId report = ReportVersion(context);
  if (report != msg::kOldFirmware) {
    run.error = "the report showed " + std::to_string(report) + " instead of offering the update";
    return;
  }
  run.checkCommands = system.trace().Entries().size();

  const TimedResult update = Timed(system.clock(), [&] { return UpdateFirmwareProc(context); });
  run.updateVirtualMs = update.virtualMs;
  run.updateCpuMs = update.cpuMs;
  run.updateWallMs = update.wallMs;
  if (update.result != 0) {
    run.error = "update failed with " + std::to_string(update.result);
    return;
  }
  run.sleptMs = toolClock.SleptMs();
  run.pauses = toolClock.Sleeps();
  run.pacerSleeps = pacerClock.Sleeps();
  run.updateCommands = system.trace().Entries().size() - run.checkCommands;
  run.writeBytes = WriteImageLength(state.programImage);
  FillFloor(run, system, checkBytes);
}

}  // namespace

CheckUpdateRun RunCheckAndUpdate(const PartClass& partClass, const RunOptions& options) {
  CheckUpdateRun run;
  EmulatedSystemResult created = EmulatedSystem::Create(ReadersWithOldFirmware(partClass, 1));
  if (!created.system) {
    run.error = "the emulator refused the reader: " + created.error;
    return run;
  }
  SilentHost host;
  ToolState state;
  if (!PrepareToolState(state, host)) {
    run.error = "the carried image does not load";
    return run;
  }
  CheckReportUpdate(run, *created.system, state, host, options);
  return run;
}

}  // namespace kq::bench
