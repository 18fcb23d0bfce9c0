#include "bench/bench_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "device/flash_part.h"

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

double Ratio(const CheckUpdateRun& run) {
  return run.TotalVirtualMs() / run.floor.TotalMs();
}

// "program / read / status write / chip erase" poll intervals of the row's part.
std::string PollIntervals(const PartClass& partClass) {
  if (!partClass.flash())
    return "-";
  const FlashPartEntry& part = FlashPartTable[partClass.flashRow];
  const std::string statusWrite =
      part[kSlotWriteStatus].opcode != 0 ? std::to_string(part[kSlotWriteStatus].waitMs) : "-";
  return std::to_string(part[kSlotPageProgram].waitMs) + " / " +
         std::to_string(part[kSlotRead].waitMs) + " / " + statusWrite + " / " +
         std::to_string(part[kSlotChipErase].waitMs);
}

std::string StorageName(const BenchRow& row) {
  return row.partClass.flash() ? "SPI flash" : "sector storage";
}

std::string RowText(const BenchRow& row) {
  const CheckUpdateRun& run = row.run;
  const bool flash = row.partClass.flash();
  const std::string head = "| " + StorageName(row) + " | " +
                           (flash ? std::to_string(row.partClass.flashRow) : "-") + " | ";
  if (!run.ok())
    return head + "failed: " + run.error + " |";
  const FloorTerms& floor = run.floor;
  return head + (flash ? std::to_string(run.pageSize) : "-") + " | " +
         PollIntervals(row.partClass) + " | " + Format("%.1f", run.checkVirtualMs) + " | " +
         Format("%.1f", run.updateVirtualMs) + " | " + Format("%.1f", run.TotalVirtualMs()) +
         " | " + Format("%.1f", run.sleptMs) + " | " + std::to_string(run.pauses) + " | " +
         std::to_string(run.checkCommands) + " + " + std::to_string(run.updateCommands) + " | " +
         Format("%.1f", floor.eraseMs) + " + " + Format("%.1f", floor.programMs) + " + " +
         Format("%.1f", floor.transferMs) + " = " + Format("%.1f", floor.TotalMs()) + " | " +
         Format("%.3f", Ratio(run)) + " | " + Format("%.0f", row.raisedTickTotalMs) + " | " +
         Format("%.0f", row.systemTickTotalMs) + " | " + Format("%.2f", row.medianUpdateCpuMs) +
         " | " + Format("%.2f", 100.0 * row.medianUpdateCpuMs / run.updateVirtualMs) + " |";
}

// Rows are compared within their kind: SPI flash by page size, and sector storage.
std::string KindOf(const BenchRow& row) {
  return row.partClass.flash() ? std::to_string(row.run.pageSize) + "-byte pages"
                               : "sector storage";
}

void PrintWorstRows(std::ostream& out, const std::vector<BenchRow>& rows) {
  std::map<std::string, const BenchRow*> worst;
  for (const BenchRow& row : rows) {
    if (!row.run.ok())
      continue;
    const BenchRow*& current = worst[KindOf(row)];
    if (current == nullptr || Ratio(row.run) > Ratio(current->run))
      current = &row;
  }
  out << "\nWorst ratio to the floor:\n";
  for (const auto& [kind, row] : worst) {
    out << "- " << kind << ": " << Format("%.3f", Ratio(row->run))
        << (row->partClass.flash() ? " (row " + std::to_string(row->partClass.flashRow) + ")" : "")
        << '\n';
  }
}

}  // namespace

BenchRow MeasurePartClass(const PartClass& partClass, int repetitions) {
  BenchRow row;
  row.partClass = partClass;
  row.repetitions = std::max(1, repetitions);
  std::vector<double> updateCpu;
  for (int i = 0; i < row.repetitions; ++i) {
    CheckUpdateRun run = RunCheckAndUpdate(partClass);
    updateCpu.push_back(run.updateCpuMs);
    if (i == 0 || !run.ok())
      row.run = run;
    if (!run.ok())
      break;
  }
  row.medianUpdateCpuMs = Median(updateCpu);
  row.raisedTickTotalMs = RunCheckAndUpdate(partClass, {kRaisedTickUs}).TotalVirtualMs();
  row.systemTickTotalMs = RunCheckAndUpdate(partClass, {kSystemTickUs}).TotalVirtualMs();
  return row;
}

void PrintTable(std::ostream& out, const std::vector<BenchRow>& rows) {
  out << "| storage | row | page | poll ms: program / read / status write / erase | check ms "
         "| update ms | total ms | slept ms | pauses | commands: check + update "
         "| floor ms (erase + program + transfer) | ratio | total ms, 1 ms tick "
         "| total ms, 15.6 ms tick | CPU ms/update | CPU % of update |\n"
      << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const BenchRow& row : rows)
    out << RowText(row) << '\n';
  PrintWorstRows(out, rows);
}

void PrintPacedTable(std::ostream& out, const std::vector<PartClass>& partClasses) {
  out << "| storage | row | update ms, emulator's clock | update ms, real | pauses | pacer sleeps "
         "| commands | commands/s | CPU ms | CPU % of real time |\n"
      << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const PartClass& partClass : partClasses) {
    const CheckUpdateRun run = RunCheckAndUpdate(partClass, {0, true});
    const BenchRow row{partClass, run};
    out << "| " << StorageName(row) << " | "
        << (partClass.flash() ? std::to_string(partClass.flashRow) : "-") << " | ";
    if (!run.ok()) {
      out << "failed: " << run.error << " |\n";
      continue;
    }
    out << Format("%.1f", run.updateVirtualMs) << " | " << Format("%.1f", run.updateWallMs) << " | "
        << run.pauses << " | " << run.pacerSleeps << " | " << run.updateCommands << " | "
        << Format("%.0f", 1000.0 * run.updateCommands / run.updateWallMs) << " | "
        << Format("%.1f", run.updateCpuMs) << " | "
        << Format("%.2f", 100.0 * run.updateCpuMs / run.updateWallMs) << " |\n";
  }
}

}  // namespace kq::bench
