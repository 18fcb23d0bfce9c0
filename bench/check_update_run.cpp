#include "bench/check_update_run.h"

#include <ctime>

#include "app/silent_host.h"
#include "bench/sleep_counting_clock.h"
#include "emulator/emulated_system.h"
#include "emulator/spi_flash.h"
#include "image/load_program_image.h"
#include "image/write_image.h"
#include "procedures/procedures.h"
#include "res/embedded_resources.h"

namespace kq::bench {
namespace {

EmulatorSetup OneReaderWithOldFirmware(const PartClass& partClass) {
  EmulatedReaderSetup reader;
  reader.chipType = partClass.chipType;
  reader.flashRow = partClass.flashRow;
  reader.firmware = FirmwareChoice::Old();
  EmulatorSetup setup;
  setup.readers.push_back(reader);
  return setup;
}

// The program state as the window holds it before the first check: both images at their
// defaults, then the carried image loaded.
bool PrepareToolState(ToolState& state, MessageBoxHost& host) {
  InitFirmwareImage(state.deviceImage);
  InitFirmwareImage(state.programImage);
  const EmbeddedResources resources;
  return LoadProgramImage(resources, host, state.programImage, state.imageFw1Version,
                          state.imageFw2Version);
}

struct TimedResult {
  ProcedureResult result = 0;
  double virtualMs = 0;
  double cpuMs = 0;
};

// Runs one procedure and measures it in virtual time and in process CPU time.
template <typename Procedure>
TimedResult Timed(const VirtualClock& clock, Procedure procedure) {
  const double startMs = clock.NowMs();
  const std::clock_t cpuStart = std::clock();
  TimedResult timed;
  timed.result = procedure();
  timed.cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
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
// their way to the virtual clock.
void CheckReportUpdate(CheckUpdateRun& run, EmulatedSystem& system, ToolState& state,
                       ProcedureHost& host) {
  const DiscoveryPorts emulated = system.ports();
  SleepCountingClock toolClock(emulated.channel.clock);
  ProcedureContext context{state, host,
                           DiscoveryPorts{emulated.tree, emulated.mutexes,
                                          CommandChannel{emulated.channel.transport, toolClock}},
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

  const TimedResult update = Timed(system.clock(), [&] { return UpdateFirmwareProc(context); });
  run.updateVirtualMs = update.virtualMs;
  run.updateCpuMs = update.cpuMs;
  if (update.result != 0) {
    run.error = "update failed with " + std::to_string(update.result);
    return;
  }
  run.sleptMs = static_cast<double>(toolClock.SleptMs());
  run.commands = system.trace().Entries().size();
  run.writeBytes = WriteImageLength(state.programImage);
  FillFloor(run, system, checkBytes);
}

}  // namespace

CheckUpdateRun RunCheckAndUpdate(const PartClass& partClass) {
  CheckUpdateRun run;
  EmulatedSystemResult created = EmulatedSystem::Create(OneReaderWithOldFirmware(partClass));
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
  CheckReportUpdate(run, *created.system, state, host);
  return run;
}

}  // namespace kq::bench
