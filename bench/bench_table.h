#pragma once

#include <ostream>
#include <vector>

#include "bench/check_update_run.h"
#include "bench/part_classes.h"

namespace kq::bench {

// The system timer ticks the bench shows beside the exact sleeps: Windows' default tick, and
// the 1 ms tick it runs at once a program has raised the timer resolution.
inline constexpr uint32_t kSystemTickUs = 15'625;
inline constexpr uint32_t kRaisedTickUs = 1'000;

// One row of the table: the virtual times of the first run (they are the same on every run),
// the median CPU time over all runs, and the total virtual time of one run with every sleep
// rounded up to each of the ticks above.
struct BenchRow {
  PartClass partClass;
  CheckUpdateRun run;
  double medianUpdateCpuMs = 0;
  double raisedTickTotalMs = 0;
  double systemTickTotalMs = 0;
  int repetitions = 0;
};

BenchRow MeasurePartClass(const PartClass& partClass, int repetitions);

// The table as Markdown, readable on a terminal as it is, and below it the worst ratio to the
// floor for each page size and for sector storage.
void PrintTable(std::ostream& out, const std::vector<BenchRow>& rows);

// Updates run at device speed (real sleeps, every command taking its time in real time): their
// real time, commands per second, and the process CPU time against the real time.
void PrintPacedTable(std::ostream& out, const std::vector<PartClass>& partClasses);

}  // namespace kq::bench
