// Times a check plus an update on the emulated reader, for every distinct combination of page size
// and poll intervals in the part table and for sector storage, in virtual time next to the floor
// that the flash and the bus need, with the tool's sleeps exact and rounded up to a system timer's
// tick, and the process CPU time per update. With --paced it also runs the reference readers'
// updates at device speed, in real time. The timing model is written down in TIMING_MODEL.md
// beside this file.

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "bench/bench_table.h"

namespace {

constexpr int kDefaultRepetitions = 5;

// Readers whose updates the paced run times: 256- and 32-byte pages, and sector storage. The one
// part with 128-byte pages (row 17) holds 64 KiB, less than the carried image.
const std::vector<kq::bench::PartClass> kPacedClasses = {{1, 61}, {1, 0}, {2, 0}};

struct Arguments {
  int repetitions = kDefaultRepetitions;
  bool paced = false;
};

Arguments ArgumentsFrom(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--paced") {
      arguments.paced = true;
    } else if (const int repetitions = std::atoi(argv[i]); repetitions > 0) {
      arguments.repetitions = repetitions;
    }
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = ArgumentsFrom(argc, argv);
  const int repetitions = arguments.repetitions;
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
  for (const kq::bench::UnbenchedCombination& unbenched : kq::bench::UnbenchedCombinations()) {
    std::cout
        << "Not benched: row " << unbenched.firstRow
        << (unbenched.unreachable
                ? ", whose combination has no other row; no identification answer selects it.\n"
                : ", whose combination has no part that holds the carried image.\n");
  }
  if (arguments.paced) {
    std::cout << "\nUpdates at device speed: real sleeps, each command taking its time.\n\n";
    kq::bench::PrintPacedTable(std::cout, kPacedClasses);
  }
  return allOk ? EXIT_SUCCESS : EXIT_FAILURE;
}
