// Times `update --all` at device speed: a check, version report and update of one emulated reader,
// then of four readers on four threads, in real time with every reader's commands and the tool's
// pauses taking their time as on a real reader. Readers that each keep their own time overlap, so
// four should take little longer than one. A program that prints figures, not a test: nothing in
// it asserts a time. See TIMING_MODEL.md.

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/parallel/side_by_side_run.h"

namespace {

constexpr int kDefaultRepetitions = 3;
constexpr std::size_t kSideBySide = 4;
// The emulator's default reader: 256-byte pages, a 1.5 s chip erase, about 2,000 commands per
// update, 2 s for a check and an update at device speed.
constexpr kq::bench::PartClass kDefaultReader{1, 61};

struct Arguments {
  int repetitions = kDefaultRepetitions;
  kq::bench::PartClass reader = kDefaultReader;
};

// [repetitions] [--row N | --sectors]
Arguments ArgumentsFrom(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--sectors") {
      arguments.reader = {2, 0};
    } else if (argument == "--row" && i + 1 < argc) {
      arguments.reader = {1, static_cast<uint32_t>(std::atoi(argv[++i]))};
    } else if (const int repetitions = std::atoi(argv[i]); repetitions > 0) {
      arguments.repetitions = repetitions;
    }
  }
  return arguments;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Medians {
  double wallMs = 0;
  double cpuMs = 0;
  double slowestReaderMs = 0;
  int retries = 0;  // over all runs
};

Medians MediansOf(const std::vector<kq::bench::SideBySideRun>& runs) {
  std::vector<double> wall, cpu, slowest;
  int retries = 0;
  for (const auto& run : runs) {
    wall.push_back(run.wallMs);
    cpu.push_back(run.cpuMs);
    slowest.push_back(run.slowestReaderMs);
    retries += run.retries;
  }
  return {Median(wall), Median(cpu), Median(slowest), retries};
}

void PrintRow(std::ostream& out, const std::string& readers, const Medians& medians) {
  out << "| " << readers << " | " << medians.wallMs << " | " << medians.slowestReaderMs << " | "
      << medians.cpuMs << " | " << 100.0 * medians.cpuMs / medians.wallMs << " | "
      << medians.retries << " |\n";
}

std::string ReaderName(const kq::bench::PartClass& reader) {
  return reader.flash() ? "SPI flash, row " + std::to_string(reader.flashRow) : "sector storage";
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = ArgumentsFrom(argc, argv);
  std::vector<kq::bench::SideBySideRun> alone, sideBySide;
  for (int repetition = 0; repetition < arguments.repetitions; ++repetition) {
    alone.push_back(kq::bench::RunSideBySide(arguments.reader, 1));
    sideBySide.push_back(kq::bench::RunSideBySide(arguments.reader, kSideBySide));
    for (const auto* run : {&alone.back(), &sideBySide.back()}) {
      if (!run->ok()) {
        std::cerr << "kq_bench_parallel: " << run->error << '\n';
        return EXIT_FAILURE;
      }
    }
  }
  const Medians one = MediansOf(alone);
  const Medians four = MediansOf(sideBySide);
  std::cout << std::fixed << std::setprecision(1) << "Check + update at device speed, "
            << ReaderName(arguments.reader) << "; medians of " << arguments.repetitions
            << " runs.\n\n"
            << "| readers | wall ms | slowest reader's own ms | CPU ms | CPU % of wall | "
               "retries, reader in use (all runs) |\n"
            << "|---|---:|---:|---:|---:|---:|\n";
  PrintRow(std::cout, "1", one);
  PrintRow(std::cout, std::to_string(kSideBySide) + " side by side", four);
  std::cout << std::setprecision(3) << "\nWall time, " << kSideBySide
            << " readers against one: " << four.wallMs / one.wallMs << " (aim: at most 1.3)\n";
  return EXIT_SUCCESS;
}
