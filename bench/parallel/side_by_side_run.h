#pragma once

#include <cstddef>
#include <string>

#include "bench/part_classes.h"

namespace kq::bench {

// A check, version report and update of every reader of a fresh emulated computer at device
// speed, each reader on a thread of its own, as `update --all` runs them.
struct SideBySideRun {
  std::string
      error;  // why a reader's run did not complete as a user would expect; empty if all did

  double wallMs = 0;           // from the first thread's start to the last one's end
  double cpuMs = 0;            // process CPU time over the same span: the tool and the emulator
  double slowestReaderMs = 0;  // the longest time a reader spent on its commands, on its own clock
  // Checks and updates tried again because they found their reader in use: another thread's
  // discovery held the reader's use lock at that moment.
  int retries = 0;

  bool ok() const { return error.empty(); }
};

SideBySideRun RunSideBySide(const PartClass& partClass, std::size_t readers);

}  // namespace kq::bench
