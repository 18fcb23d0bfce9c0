#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "emulator/command_trace.h"

namespace kq::gadget {

// Appends the trace to a file as it grows, one JSON line per command, flushed at once so that
// the file is complete even when the program is killed.
class TraceFileWriter {
 public:
  TraceFileWriter() = default;
  ~TraceFileWriter();
  TraceFileWriter(const TraceFileWriter&) = delete;
  TraceFileWriter& operator=(const TraceFileWriter&) = delete;

  // An empty path writes nothing. False when the file cannot be created.
  bool Open(const std::string& path);
  // Writes the entries the trace holds and empties it, so that it never grows. Call it from the
  // thread that sends the commands, between two of them.
  void WriteAndClear(CommandTrace& trace);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace kq::gadget
