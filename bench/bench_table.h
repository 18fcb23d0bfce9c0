#pragma once

#include <ostream>
#include <vector>

#include "bench/check_update_run.h"
#include "bench/part_classes.h"

namespace kq::bench {

// One row of the table: the virtual times of the first run (they are the same on every run)
// and the median CPU time over all runs.
struct BenchRow {
  PartClass partClass;
  CheckUpdateRun run;
  double medianCheckCpuMs = 0;
  double medianUpdateCpuMs = 0;
  int repetitions = 0;
};

BenchRow MeasurePartClass(const PartClass& partClass, int repetitions);

// The table as Markdown, readable on a terminal as it is.
void PrintTable(std::ostream& out, const std::vector<BenchRow>& rows);

}  // namespace kq::bench
