#pragma once

#include <cstdint>
#include <string>

#include "bench/part_classes.h"
#include "bench/timing_floor.h"
#include "ports/message_id.h"

namespace kq::bench {

// One check, version report and update of a freshly plugged reader with the old firmware.
struct CheckUpdateRun {
  std::string error;  // why the run did not complete as a user would expect; empty when it did

  double checkVirtualMs = 0;
  double updateVirtualMs = 0;
  double sleptMs = 0;          // part of the virtual time spent sleeping between status polls
  uint64_t pauses = 0;         // sleeps between status polls
  uint64_t checkCommands = 0;  // vendor commands of the check, its enumeration included
  uint64_t updateCommands = 0;
  uint32_t pageSize = 0;  // 0 for sector storage
  uint32_t pages = 0;
  uint64_t writeBytes = 0;
  FloorTerms floor;

  double checkCpuMs = 0;  // process CPU time: the tool and the emulator beneath it
  double updateCpuMs = 0;
  double updateWallMs = 0;   // real time; the same as the virtual time only when paced
  uint64_t pacerSleeps = 0;  // when paced: the sleeps that gave the commands their bus time

  double TotalVirtualMs() const { return checkVirtualMs + updateVirtualMs; }
  bool ok() const { return error.empty(); }
};

struct RunOptions {
  uint32_t tickUs = 0;  // the tool's sleeps rounded up to whole ticks of a system timer (0: exact)
  // At device speed: the tool sleeps for real, and every command takes its time on the bus in
  // real time too.
  bool paced = false;
};

CheckUpdateRun RunCheckAndUpdate(const PartClass& partClass, const RunOptions& options = {});

}  // namespace kq::bench
