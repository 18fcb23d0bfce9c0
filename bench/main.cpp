// Times a check plus an update on the emulated reader, per kind of reader, in virtual time next
// to the floor that the flash and the bus need, and the process CPU time per update. The timing
// model is written down in TIMING_MODEL.md beside this file.

#include <cstdlib>
#include <iostream>
#include <vector>

#include "bench/bench_table.h"

namespace {

constexpr int kDefaultRepetitions = 5;

int RepetitionsFrom(int argc, char** argv) {
  if (argc < 2)
    return kDefaultRepetitions;
  const int repetitions = std::atoi(argv[1]);
  return repetitions > 0 ? repetitions : kDefaultRepetitions;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = RepetitionsFrom(argc, argv);
  std::vector<kq::bench::BenchRow> rows;
  bool allOk = true;
  for (const kq::bench::PartClass& partClass : kq::bench::BenchedPartClasses()) {
    rows.push_back(kq::bench::MeasurePartClass(partClass, repetitions));
    allOk = allOk && rows.back().run.ok();
  }
  std::cout << "Check + update of a reader with the old firmware, carried image of "
            << (rows.empty() ? 0 : rows.front().run.writeBytes)
            << " bytes; virtual ms, CPU ms as the median of " << repetitions << " runs.\n\n";
  kq::bench::PrintTable(std::cout, rows);
  return allOk ? EXIT_SUCCESS : EXIT_FAILURE;
}
