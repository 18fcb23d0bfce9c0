#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/scsi_command.h"

namespace kq {

// One command as an emulated reader received it.
struct TraceEntry {
  int32_t reader = 0;
  std::vector<uint8_t> cdb;  // CdbLength bytes
  DataDirection direction = DataDirection::kNone;
  uint32_t length = 0;            // bytes of the data phase
  std::optional<uint8_t> status;  // nothing when the reader did not answer
  double timeMs = 0;              // virtual time when the command arrived
  // The data phase's bytes, when the trace keeps them: what went out, or what came back.
  std::optional<std::vector<uint8_t>> data;
};

// One JSON object without line end:
// {"reader":0,"cdb":"e7 04 00 01 ...","dir":"out","length":256,"status":0,"t":12.5}
// status is null for a command that got no answer; t has at most six decimals. With data kept,
// a last member "data" holds the data bytes as hex digits without spaces.
std::string FormatTraceLine(const TraceEntry& entry);
const char* DirectionName(DataDirection direction);

// Every command the readers received, in the order they arrived. Thread-safe.
class CommandTrace {
 public:
  // Hears of every entry as it is appended, in order (a file that must hold the trace even
  // when the process ends without a word).
  using Sink = std::function<void(const TraceEntry&)>;
  void SetSink(Sink sink);
  // Whether the entries hold the data bytes too (off by default: an update moves megabytes).
  void KeepData(bool keep) { keepData_ = keep; }
  bool KeepsData() const { return keepData_; }

  void Append(TraceEntry entry);
  std::vector<TraceEntry> Entries() const;
  std::size_t Size() const;
  void Clear();
  // The whole trace, one line per entry, each ended by '\n'.
  std::string JsonLines() const;

 private:
  mutable std::mutex lock_;
  std::atomic<bool> keepData_{false};
  std::vector<TraceEntry> entries_;
  Sink sink_;
};

}  // namespace kq
