#include "bench/bench_table.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kq::bench {
namespace {

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1)
    return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string RowText(const BenchRow& row) {
  const CheckUpdateRun& run = row.run;
  const std::string name(row.partClass.name);
  if (!run.ok())
    return "| " + name + " | failed: " + run.error + " |";
  const bool flash = run.pageSize != 0;
  const std::string tableRow = flash ? std::to_string(row.partClass.flashRow) : "-";
  const std::string page = flash ? std::to_string(run.pageSize) : "-";
  const std::string pages = flash ? std::to_string(run.pages) : "-";
  const FloorTerms& floor = run.floor;
  return "| " + name + " | " + tableRow + " | " + page + " | " + pages + " | " +
         Format("%.1f", run.checkVirtualMs) + " | " + Format("%.1f", run.updateVirtualMs) + " | " +
         Format("%.1f", run.TotalVirtualMs()) + " | " + Format("%.0f", run.sleptMs) + " | " +
         std::to_string(run.commands) + " | " + Format("%.1f", floor.eraseMs) + " + " +
         Format("%.1f", floor.programMs) + " + " + Format("%.1f", floor.transferMs) + " = " +
         Format("%.1f", floor.TotalMs()) + " | " +
         Format("%.2f", run.TotalVirtualMs() / floor.TotalMs()) + " | " +
         Format("%.2f", row.medianUpdateCpuMs) + " | " + Format("%.2f", row.medianCheckCpuMs) +
         " |";
}

}  // namespace

BenchRow MeasurePartClass(const PartClass& partClass, int repetitions) {
  BenchRow row;
  row.partClass = partClass;
  row.repetitions = std::max(1, repetitions);
  std::vector<double> checkCpu;
  std::vector<double> updateCpu;
  for (int i = 0; i < row.repetitions; ++i) {
    CheckUpdateRun run = RunCheckAndUpdate(partClass);
    checkCpu.push_back(run.checkCpuMs);
    updateCpu.push_back(run.updateCpuMs);
    if (i == 0 || !run.ok())
      row.run = run;
    if (!run.ok())
      break;
  }
  row.medianCheckCpuMs = Median(checkCpu);
  row.medianUpdateCpuMs = Median(updateCpu);
  return row;
}

void PrintTable(std::ostream& out, const std::vector<BenchRow>& rows) {
  out << "| reader | row | page | pages | check ms | update ms | total ms | slept ms | commands "
         "| floor ms (erase + program + transfer) | ratio | CPU ms/update | CPU ms/check |\n"
      << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const BenchRow& row : rows)
    out << RowText(row) << '\n';
}

}  // namespace kq::bench
