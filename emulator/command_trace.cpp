#include "emulator/command_trace.h"

#include <cstdio>

namespace kq {

namespace {

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0)
      text.push_back(' ');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Milliseconds with up to six decimals (the clock counts nanoseconds), trailing zeros dropped.
std::string FormatMilliseconds(double milliseconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", milliseconds);
  std::string text(buffer);
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.')
    text.pop_back();
  if (text == "-0")
    text = "0";
  return text;
}

}  // namespace

const char* DirectionName(DataDirection direction) {
  switch (direction) {
    case DataDirection::kIn:
      return "in";
    case DataDirection::kOut:
      return "out";
    case DataDirection::kNone:
      break;
  }
  return "none";
}

std::string FormatTraceLine(const TraceEntry& entry) {
  std::string line = "{\"reader\":" + std::to_string(entry.reader);
  line += ",\"cdb\":\"" + HexBytes(entry.cdb) + "\"";
  line += ",\"dir\":\"" + std::string(DirectionName(entry.direction)) + "\"";
  line += ",\"length\":" + std::to_string(entry.length);
  line += ",\"status\":" + (entry.status ? std::to_string(*entry.status) : std::string("null"));
  line += ",\"t\":" + FormatMilliseconds(entry.timeMs);
  if (entry.data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    line += ",\"data\":\"";
    for (const uint8_t byte : *entry.data) {
      line += kDigits[byte >> 4];
      line += kDigits[byte & 0xF];
    }
    line += "\"";
  }
  line += "}";
  return line;
}

void CommandTrace::SetSink(Sink sink) {
  std::lock_guard hold(lock_);
  sink_ = std::move(sink);
}

void CommandTrace::Append(TraceEntry entry) {
  std::lock_guard hold(lock_);
  if (sink_)
    sink_(entry);
  entries_.push_back(std::move(entry));
}

std::vector<TraceEntry> CommandTrace::Entries() const {
  std::lock_guard hold(lock_);
  return entries_;
}

std::size_t CommandTrace::Size() const {
  std::lock_guard hold(lock_);
  return entries_.size();
}

void CommandTrace::Clear() {
  std::lock_guard hold(lock_);
  entries_.clear();
}

std::string CommandTrace::JsonLines() const {
  std::lock_guard hold(lock_);
  std::string text;
  for (const auto& entry : entries_)
    text += FormatTraceLine(entry) + "\n";
  return text;
}

}  // namespace kq
